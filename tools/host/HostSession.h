#pragma once

#include "BlockRunner.h"
#include "EditorScreenshot.h"
#include "HostOptions.h"
#include "PluginLoader.h"
#include "WavOutputFile.h"

#include <functional>
#include <memory>

namespace host
{
// One run of the host, driven from the message thread: load, describe, restore, set, prepare,
// then the processing thread and the editor window side by side, and at the end save, report
// and release. The message loop ends when everything asked for is done; the plug-in is
// unloaded when the session is destroyed, which must happen after the loop has ended.
class HostSession
{
public:
    // onEnd receives the exit code once everything is done: 0, or 1 when something failed.
    // Several sessions may run side by side: each then has its own slot (0, 1, ...), which
    // places its window, and a tag that its lines carry.
    HostSession (HostOptions options, std::function<void (int exitCode)> onEnd, int slot = 0,
                 juce::String lineTag = {});
    ~HostSession();

    // Message thread, from inside the message loop.
    void begin();

private:
    bool prepareInstance();
    bool resolveChanges (std::vector<ScheduledChange>& scheduled);
    void startProcessing (std::vector<ScheduledChange> scheduled);
    void startEditor();
    void partDone();
    void finish();
    void fail (const juce::String& message);
    void say (const juce::String& line) const;

    const HostOptions options;
    std::function<void (int)> ended;
    const int slot;
    const juce::String tag;
    PluginLoader loader;
    WavOutputFile output;
    std::unique_ptr<BlockRunner> runner;
    std::unique_ptr<EditorScreenshot> screenshot;
    int pendingParts = 0;
    bool prepared = false;
    bool finished = false;
    int exitCode = 0;
};
} // namespace host
