// The device emulator: plays the network audio device inside the device side of the test
// network. Options, standard-input commands and output lines are described in README.md.
#include "EmulatedDevice.h"
#include "EmulatorOptions.h"
#include "EventLine.h"
#include "TestNetwork.h"

#include <cstdio>

int main (int argc, char** argv)
{
    // Before anything else: the device answers broadcasts, which must never reach a real network.
    testnet::requireTestNetwork();

    const auto parsed = parseOptions (std::vector<std::string> (argv + 1, argv + argc));
    if (parsed.helpRequested)
    {
        std::fputs (optionsUsage(), stdout);
        return 0;
    }
    if (! parsed.ok)
    {
        printEvent (EventLine ("error").text ("what", "options").text ("reason", parsed.error));
        std::fputs (optionsUsage(), stderr);
        return 2;
    }

    EmulatedDevice device (parsed.options);
    return device.run();
}
