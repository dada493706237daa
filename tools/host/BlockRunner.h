#pragma once

#include "InputSource.h"
#include "LevelMeter.h"
#include "WavOutputFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace host
{
// A parameter change that the processing thread applies before the given block, as automation
// arriving with that block would.
struct ScheduledChange
{
    juce::int64 block = 0;
    double atSeconds = 0.0;
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalised = 0.0f;
    juce::String key;
};

struct RunPlan
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::int64 blocks = 0;
    bool realtime = false;
    bool bypass = false;
    juce::int64 meterIntervalFrames = 0;
    juce::String lineTag; // appended to every line printed about this run
};

// Plays the host's audio thread: one thread that feeds the input, calls the plug-in block after
// block (paced by the wall clock or as fast as it goes), writes the output and measures it.
// The plug-in must be prepared before start() and released only after the runner has finished.
class BlockRunner : private juce::Thread
{
public:
    BlockRunner (juce::AudioProcessor& processor, RunPlan plan, std::unique_ptr<InputSource> input,
                 WavOutputFile* output, std::vector<ScheduledChange> changes);
    ~BlockRunner() override;

    // onFinished runs on the processing thread once the last block is done.
    void start (std::function<void()> onFinished);

    // Asks the thread to stop after the current block and waits for it.
    void stop();

    // Read after stop(), which waits for the thread: whether a block could not be written.
    bool outputFailed() const noexcept { return writeFailed.load (std::memory_order_acquire); }

private:
    void run() override;
    void applyChangesFor (juce::int64 block, size_t& next);
    void waitUntil (double targetMs);

    juce::AudioProcessor& processor;
    const RunPlan plan;
    std::unique_ptr<InputSource> input;
    WavOutputFile* output;
    std::vector<ScheduledChange> changes;
    std::function<void()> finished;
    std::atomic<bool> writeFailed { false };
};
} // namespace host
