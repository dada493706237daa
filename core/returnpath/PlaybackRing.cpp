#include "returnpath/PlaybackRing.h"

#include <algorithm>

bool PlaybackRing::writeDecoded (const int16_t* samples) noexcept
{
    const auto write = ringWrite.load (std::memory_order_relaxed); // our own index
    // Acquire: the audio side has finished reading every sample below ringRead, so those slots
    // may be overwritten.
    const auto read = ringRead.load (std::memory_order_acquire);

    if (read - write + size < packetSamples)
        return false;

    for (uint32_t i = 0; i < packetSamples; ++i)
        ring[(write + i) & mask] = samples[i];

    // Release: the reader sees all 1,920 samples once it sees the new index.
    ringWrite.store (write + packetSamples, std::memory_order_release);
    return true;
}

bool PlaybackRing::takeStereoFrame (int16_t (&frame)[2]) noexcept
{
    const auto read = ringRead.load (std::memory_order_relaxed); // our own index
    // Acquire: the samples below ringWrite were stored before it was published.
    if (read == ringWrite.load (std::memory_order_acquire))
        return false;

    // The fill is always even, so a ring that is not empty holds the whole frame.
    frame[0] = ring[read & mask];
    frame[1] = ring[(read + 1) & mask];

    // Release: both samples are read, so the network thread may overwrite their slots.
    ringRead.store (read + 2, std::memory_order_release);
    return true;
}

void PlaybackRing::flush() noexcept
{
    const auto read = ringRead.load (std::memory_order_relaxed); // our own index
    const auto write = ringWrite.load (std::memory_order_acquire);

    // Discards whatever was published up to the load above; a frame stored after it survives
    // and simply adds to the next priming fill.
    ringRead.store (read + std::min (write - read, size), std::memory_order_release);

    playing = false;
    phase = 0.0f;
    step = baseStep;
    lastOut[0] = 0.0f;
    lastOut[1] = 0.0f;
    fadeGain = 0.0f;
}
