#pragma once

#include <algorithm>
#include <cstdint>

// When the host pauses between blocks (transport stopped, offline bounce finished, a stall), the
// audio buffered before the pause is stale. A pause counts as a gap when it is longer than three
// blocks or 250 ms, whichever is longer.
namespace blockGap
{
constexpr uint32_t minimumLimitMs = 250;

// The gap limit for a block of numSamples at sampleRate (> 0): three blocks in whole
// milliseconds, truncated, and at least 250.
inline uint32_t limitMs (int numSamples, double sampleRate) noexcept
{
    const double threeBlocksMs = (static_cast<double> (numSamples) * 3000.0) / sampleRate;

    // Keeps the conversion defined for absurd rates; any real block lies far inside the range.
    const double bounded = std::min (std::max (threeBlocksMs, 0.0), 4294967295.0);
    return std::max (minimumLimitMs, static_cast<uint32_t> (bounded));
}

// Both readings come from the wrapping millisecond counter, so the gap is their unsigned
// difference; a wrap between two blocks yields the true gap.
inline bool exceedsLimit (uint32_t nowMs, uint32_t lastBlockMs, uint32_t limit) noexcept
{
    return static_cast<uint32_t> (nowMs - lastBlockMs) > limit;
}
} // namespace blockGap
