/*
 * Sends the periodic Discover from the main socket and each interface socket, then prunes the
 * device list under the transport's lock. Every send reuses the cycle's packetBuffer, and each one
 * rewrites the header before its write.
 */
#include "engine/DiscoveryBroadcast.h"

#include "engine/ConnectionCycle.h"
#include "engine/ControlPacketSender.h"
#include "engine/DeviceList.h"
#include "engine/Transport.h"

namespace
{
constexpr const char* broadcastHost = "255.255.255.255";

bool sendDiscover (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& socket,
                   const juce::String& host)
{
    return sendControlPacket (socket, cycle.packetBuffer.data(), PacketType::Discover, 0,
                              transport.sessionId, host, wire::controlPort);
}
} // namespace

void broadcastDiscovery (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket,
                         InterfaceSocketList& interfaceSockets)
{
    if (! sendDiscover (transport, cycle, mainSocket, broadcastHost))
        transport.ioErrors.fetch_add (1, std::memory_order_relaxed);

    // The interface copies only widen the search; the main socket's copy is the one that counts.
    for (auto& element : interfaceSockets)
    {
        // A failed send here is neither counted nor retried.
        sendDiscover (transport, cycle, *element.socket, broadcastHost);

        if (! element.broadcastAddress.isNull() && element.broadcastAddress != juce::IPAddress::broadcast())
            sendDiscover (transport, cycle, *element.socket, element.broadcastAddress.toString());
    }

    const juce::ScopedLock sl (transport.lock);
    // Pruning happens at each broadcast, so an entry can outlive 5,000 ms by up to the time until
    // the next broadcast.
    deviceList::prune (transport.devices, cycle.nowMs);
}
