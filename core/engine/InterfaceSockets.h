#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class TransportNetworkSide;

// A discovery socket bound to one local IPv4 address, so that a Discover leaves through every
// interface and not only through the one the default route picks. It acts on Announce only.
struct InterfaceSocket
{
    juce::IPAddress broadcastAddress; // the interface's directed broadcast; null where unknown
    std::unique_ptr<juce::DatagramSocket> socket;
};

using InterfaceSocketList = std::vector<InterfaceSocket>;

// Whether a local address gets a socket of its own: IPv4, not null, not in 0/8, not loopback
// and not multicast or above.
bool isUsableInterfaceAddress (const juce::IPAddress& address) noexcept;

// One socket for each usable address of the list, in list order, each address once; an address
// whose bind fails is left out (a later duplicate of it is tried again).
InterfaceSocketList bindInterfaceSockets (const juce::Array<juce::IPAddress>& addresses);

// Closes the sockets of a list in list order and empties it.
void closeInterfaceSockets (InterfaceSocketList& sockets);

// Network thread: binds new sockets for the machine's current IPv4 addresses while the old ones
// are still open, then closes the old ones and stores the new count in interfaceCount.
void rebuildInterfaceSockets (TransportNetworkSide& transport, InterfaceSocketList& sockets);
