#pragma once

#include <juce_core/juce_core.h>

#include "engine/InterfaceSockets.h"

class TransportNetworkSide;
struct ConnectionCycle;

// Network thread, once a second: a Discover to 255.255.255.255:45678 from the main socket and
// from every interface socket (and to the interface's directed broadcast where the platform
// reports one), then the pruning of devices unseen for 5,000 ms. Only a failed Discover from the
// main socket counts under "IO".
void broadcastDiscovery (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket,
                         InterfaceSocketList& interfaceSockets);
