#include "ConsoleOutput.h"
#include "HostOptions.h"
#include "HostSession.h"
#include "ModuleImage.h"
#include "NetworkGuard.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

// The console host for Windows: the scenarios of tools/host (describe, process, set, state,
// editor picture), and with --describe also the module file's exports and version resource.
class WinHostApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "winhost"; }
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
        if (const auto refusal = winhost::networkRefusal(); refusal.isNotEmpty())
        {
            host::printError ("REFUSED: this host loads plug-ins, which open sockets, and runs only inside the "
                              "private test network (" + refusal + ")");
            end (3);
            return;
        }

        if (parsed.options.describe && ! winhost::describeModuleImage (juce::File (parsed.options.bundlePath)))
        {
            end (1);
            return;
        }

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

START_JUCE_APPLICATION (WinHostApplication)
