#include "ConsoleOutput.h"
#include "HostOptions.h"
#include "HostSession.h"

#include "TestNetwork.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// A small console host for VST 3 plug-ins: loads a bundle (or several side by side), describes
// it, runs it on a thread of its own that plays the audio thread, opens its editor, and saves or
// restores its state.
//
// It is a framework application rather than a bare main so that the framework sets up the
// display connection as an application's own (thread support, and X errors that a window
// manager's absence provokes are ignored instead of ending the process).
// The framework's own round of its message loop; true when it delivered something. Declared
// here because the framework keeps it to itself (in its detail namespace from version 8 on).
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using juce::detail::dispatchNextMessageOnSystemQueue;
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using juce::dispatchNextMessageOnSystemQueue;
#endif

class HostApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "farrow_host"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto parsed = host::parseCommandLine (getCommandLineParameterArray());
        if (parsed.help)
        {
            std::fputs (host::usageText().toRawUTF8(), stdout);
            end (0);
            return;
        }
        if (parsed.error.isNotEmpty())
        {
            host::printError (parsed.error);
            std::fputs (host::usageText().toRawUTF8(), stderr);
            end (2);
            return;
        }

        // A loaded plug-in may start talking to the network at once: nothing is loaded outside
        // the private test network.
        testnet::requireTestNetwork();

        // With several plug-ins each line says which one it is about; one plug-in alone keeps
        // the plain lines.
        const bool several = parsed.plugins.size() > 1;
        running = (int) parsed.plugins.size();
        for (size_t i = 0; i < parsed.plugins.size(); ++i)
        {
            const auto tag = several ? " plugin=" + juce::String ((int) i + 1) : juce::String();
            sessions.push_back (std::make_unique<host::HostSession> (parsed.plugins[i],
                                                                     [this] (int code) { sessionEnded (code); },
                                                                     (int) i, tag));
        }
        for (auto& session : sessions)
            session->begin();
    }

    void shutdown() override
    {
        // What the plug-ins posted to their own message queues, which this loop serves, is
        // delivered before they go: a plug-in asked only whether it has an editor made one and
        // left a mouse update pending. Unloaded with it still pending, the plug-in's framework
        // deletes its pending update on a thread that no longer counts as its message thread
        // (harmless, but an assertion in a debug build), and whether the loop got round to it
        // before the quit depended on how busy the machine was.
        deliverPendingMessages();

        // The message loop has ended: only now are the plug-ins unloaded (see HostSession).
        sessions.clear();
    }

    void systemRequestedQuit() override
    {
        setApplicationReturnValue (130);
        quit();
    }

private:
    static void deliverPendingMessages()
    {
        // A round of the loop serves every queue that is ready; rounds go on until none is. The
        // bound only keeps a plug-in that posts without end from holding the host open.
        for (int round = 0; round < 10000 && dispatchNextMessageOnSystemQueue (true); ++round)
        {
        }
    }

    // The run ends when every session has; its status is the worst of theirs.
    void sessionEnded (int code)
    {
        worstCode = std::max (worstCode, code);
        if (--running == 0)
            end (worstCode);
    }

    void end (int code)
    {
        setApplicationReturnValue (code);
        quit();
    }

    std::vector<std::unique_ptr<host::HostSession>> sessions;
    int running = 0;
    int worstCode = 0;
};

START_JUCE_APPLICATION (HostApplication)
