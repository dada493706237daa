#pragma once

#include "TestNetwork.h"
#include "engine/ConnectionCycle.h"
#include "engine/Transport.h"

#include <memory>

// A Transport whose own thread has been stopped again, so that a test can drive the network
// thread's steps itself on a cycle of its own, without racing the thread. Constructing it still
// broadcasts, so it lives only inside the test network.
struct QuietTransport
{
    explicit QuietTransport (bool isSend)
    {
        testnet::requireTestNetwork();
        transport = std::make_unique<Transport> (isSend);
        transport->stopThread (-1);
    }

    Transport& operator*() const { return *transport; }
    Transport* operator->() const { return transport.get(); }

    std::unique_ptr<Transport> transport;
};

// What the network thread's connection steps leave behind, for before/after comparisons.
struct ConnectionSnapshot
{
    TransportState state;
    uint32_t resyncRequest;
    uint32_t ioErrors;
    juce::String description;
    uint32_t queued;

    static ConnectionSnapshot of (Transport& t)
    {
        const juce::ScopedLock sl (t.lock);
        return { t.state.load(), t.resyncRequest.load(), t.ioErrors.load(), t.connectionDescription,
                 t.sendQueue.sendWrite.load() - t.sendQueue.sendRead.load() };
    }
};
