#pragma once

#include <juce_core/juce_core.h>

// Where a Windows process may load a plug-in: only inside the private test network that
// tools/testnet/testnet.sh sets up (under Wine, whose server was started there). Seen from
// Windows, that is a machine whose every IPv4 address is a loopback address or one of the test
// network's (10.200.0.0/24), started with the test network's variables set.
namespace winhost
{
// Empty when this process may go on; otherwise why not.
juce::String networkRefusal();
} // namespace winhost
