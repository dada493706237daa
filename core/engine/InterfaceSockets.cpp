/*
 * Builds and replaces the set of per-address discovery sockets. The set is always rebuilt as a
 * whole, and each socket is bound to an ephemeral port on its own local address.
 */
#include "engine/InterfaceSockets.h"

#include "engine/Transport.h"

bool isUsableInterfaceAddress (const juce::IPAddress& address) noexcept
{
    if (address.isIPv6 || address.isNull())
        return false;

    // address[0] is the first octet. 0.x, 127.x, and everything from 224 upward are skipped.
    const auto first = address.address[0];
    return first != 0 && first != 127 && first < 224;
}

InterfaceSocketList bindInterfaceSockets (const juce::Array<juce::IPAddress>& addresses)
{
    InterfaceSocketList list;
    juce::StringArray boundTexts;

    for (const auto& address : addresses)
    {
        if (! isUsableInterfaceAddress (address))
            continue;

        const auto text = address.toString();

        if (boundTexts.contains (text))
            continue;

        auto socket = std::make_unique<juce::DatagramSocket> (true);

        // Port 0 lets the system pick a free port; binding to the address's text ties the socket
        // to that interface.
        if (! socket->bindToPort (0, text))
            continue;

        // The text is recorded only after a successful bind, so a later duplicate of a failed
        // address is tried again.
        boundTexts.add (text);
        list.push_back ({ juce::IPAddress::getInterfaceBroadcastAddress (address), std::move (socket) });
    }

    return list;
}

void closeInterfaceSockets (InterfaceSocketList& sockets)
{
    for (auto& element : sockets)
        element.socket.reset();

    sockets.clear();
}

void rebuildInterfaceSockets (TransportNetworkSide& transport, InterfaceSocketList& sockets)
{
    // The fresh set is bound before the old one is closed, so discovery sockets stay open
    // throughout the swap.
    auto fresh = bindInterfaceSockets (juce::IPAddress::getAllAddresses (false));
    closeInterfaceSockets (sockets);
    sockets = std::move (fresh);

    // A count for the status line only; nothing is published with it.
    transport.interfaceCount.exchange (static_cast<uint32_t> (sockets.size()), std::memory_order_relaxed);
}
