#include "ConsoleOutput.h"
#include "HostOptions.h"
#include "HostSession.h"

#include "TestNetwork.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

// A small console host for VST 3 plug-ins: loads a bundle, describes it, runs it on a thread of
// its own that plays the audio thread, opens its editor, and saves or restores its state.
//
// It is a framework application rather than a bare main so that the framework sets up the
// display connection as an application's own (thread support, and X errors that a window
// manager's absence provokes are ignored instead of ending the process).
class HostApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "farrow_host"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto parsed = host::parseHostOptions (getCommandLineParameterArray());
        if (parsed.options.help)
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

        session = std::make_unique<host::HostSession> (parsed.options, [this] (int code) { end (code); });
        session->begin();
    }

    void shutdown() override
    {
        // The message loop has ended: only now is the plug-in unloaded (see HostSession).
        session.reset();
    }

    void systemRequestedQuit() override
    {
        setApplicationReturnValue (130);
        quit();
    }

private:
    void end (int code)
    {
        setApplicationReturnValue (code);
        quit();
    }

    std::unique_ptr<host::HostSession> session;
};

START_JUCE_APPLICATION (HostApplication)
