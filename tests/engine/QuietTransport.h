#pragma once

#include "TestNetwork.h"
#include "engine/ConnectionCycle.h"
#include "engine/Transport.h"
#include "Probes.h"

#include <memory>

// A Transport whose own thread has been stopped again, so that a test can drive the network
// thread's steps itself on a cycle of its own, without racing the thread: * and -> give the
// network thread's view, message() the message thread's. Constructing it still broadcasts, so it
// lives only inside the test network.
struct QuietTransport
{
    explicit QuietTransport (bool isSend)
    {
        testnet::requireTestNetwork();
        transport = std::make_unique<Transport> (isSend);
        transport->stopThread (-1);
        network = std::make_unique<TransportNetworkSide> (TransportProbe::network (*transport));
    }

    TransportNetworkSide& operator*() const { return *network; }
    TransportNetworkSide* operator->() const { return network.get(); }
    TransportMessageSide message() const { return transport->messageSide(); }

    std::unique_ptr<Transport> transport;
    std::unique_ptr<TransportNetworkSide> network;
};

// What the network thread's connection steps leave behind, for before/after comparisons.
struct ConnectionSnapshot
{
    TransportState state;
    uint32_t resyncRequest;
    uint32_t ioErrors;
    juce::String description;
    uint32_t queued;

    static ConnectionSnapshot of (TransportNetworkSide& t)
    {
        const juce::ScopedLock sl (t.lock);
        return { t.state.load(), t.resyncRequest.load(), t.ioErrors.load(), t.connectionDescription,
                 TxQueueProbe::write (t.sendQueue).load() - TxQueueProbe::read (t.sendQueue).load() };
    }
};
