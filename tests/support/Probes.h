#pragma once

#include "engine/Transport.h"
#include "sendpath/TxQueue.h"

#include <array>
#include <atomic>
#include <cstdint>

// The tests' door into what the product keeps private: a test that plays the network thread
// takes the network thread's own view of a transport; a test that needs the send queue's indices
// somewhere (at the counter's wrap, say) reaches them here. Product code has no such door.
struct TransportProbe
{
    static TransportNetworkSide network (Transport& t) noexcept { return TransportNetworkSide (t); }
    static uint32_t& resyncSeen (Transport& t) noexcept { return t.resyncSeen; }
};

struct TxQueueProbe
{
    static std::atomic<uint32_t>& read (TxQueue& q) noexcept { return q.sendRead; }
    static std::atomic<uint32_t>& write (TxQueue& q) noexcept { return q.sendWrite; }
    static const std::array<TxBlock, TxQueue::capacity>& slots (const TxQueue& q) noexcept { return q.slots; }
};
