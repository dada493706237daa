#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One block of send audio: 672 mono 48 kHz samples and the time its audio block started.
struct TxBlock
{
    static constexpr int samples = 672;

    int16_t pcm[samples];
    uint32_t captureTimeMs;
};

// Lock-free single-producer (audio thread), single-consumer (network thread) queue of send
// blocks. Both indices run freely and wrap modulo 2^32; block i lives in slots[i & 31]; the
// queue is full when sendWrite - sendRead is 32. The slots and indices are reached only through
// the operations below, each on the thread it names.
class TxQueue
{
public:
    static constexpr uint32_t capacity = 32;

    TxQueue() noexcept;

    // Audio thread (producer): copies the block into the next slot and publishes it (release store of
    // sendWrite). Returns false, leaving the queue untouched, when it is full.
    bool push (const int16_t* pcm, uint32_t captureTimeMs) noexcept;

    // Network thread (consumer): copies the oldest block into out and releases its slot (release store of
    // sendRead). Returns false when the queue is empty.
    bool take (TxBlock& out) noexcept;

    // Network thread (consumer): discards every queued block without counting it.
    void flush() noexcept;

private:
    friend struct TxQueueProbe; // tests: puts the indices where a case needs them

    std::array<TxBlock, capacity> slots;
    std::atomic<uint32_t> sendRead { 0 };  // written by the network thread only
    std::atomic<uint32_t> sendWrite { 0 }; // written by the audio thread only
};
