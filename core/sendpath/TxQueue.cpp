#include "sendpath/TxQueue.h"

#include <algorithm>

TxQueue::TxQueue() noexcept
{
    for (auto& slot : slots)
    {
        std::fill (std::begin (slot.pcm), std::end (slot.pcm), int16_t { 0 });
        slot.captureTimeMs = 0;
    }
}

bool TxQueue::push (const int16_t* pcm, uint32_t captureTimeMs) noexcept
{
    const auto write = sendWrite.load (std::memory_order_relaxed); // our own index
    const auto read = sendRead.load (std::memory_order_acquire);   // the consumer is done with its slot
    if (write - read == capacity)
        return false;

    auto& slot = slots[write & (capacity - 1)];
    std::copy (pcm, pcm + TxBlock::samples, slot.pcm);
    slot.captureTimeMs = captureTimeMs;
    sendWrite.store (write + 1, std::memory_order_release); // publish the filled slot
    return true;
}

bool TxQueue::take (TxBlock& out) noexcept
{
    const auto read = sendRead.load (std::memory_order_relaxed);   // our own index
    const auto write = sendWrite.load (std::memory_order_acquire); // the slot's data is visible
    if (read == write)
        return false;

    out = slots[read & (capacity - 1)];
    sendRead.store (read + 1, std::memory_order_release); // the slot may be overwritten now
    return true;
}

void TxQueue::flush() noexcept
{
    const auto write = sendWrite.load (std::memory_order_acquire);
    const auto read = sendRead.load (std::memory_order_relaxed);
    sendRead.store (read + std::min (write - read, capacity), std::memory_order_release);
}
