/*
 * Times the return stream's packets and decides which of them the loss settings spoil, judging
 * each by its packet number from firstSequence. Only the jitter draws from the mt19937 stream, so
 * its delays depend on call order while drops do not.
 */
#include "StreamScenario.h"

#include <algorithm>
#include <cmath>

// Period in ns: 20 ms at +100 ppm gives 20e6 / 1.0001, about 19,998,000 ns.
StreamPacer::StreamPacer (int frameMs, double driftPpm)
    : period (frameMs * 1.0e6 / (1.0 + driftPpm * 1.0e-6))
{
}

void StreamPacer::start (int64_t nowNs) noexcept
{
    startNs = nowNs;
    index = 0;
}

int64_t StreamPacer::nextDueNs() const noexcept
{
    return startNs + static_cast<int64_t> (std::llround (static_cast<double> (index) * period));
}

StreamScenario::StreamScenario (LossSettings settings)
    : loss (std::move (settings)), random (loss.seed)
{
}

bool StreamScenario::every (uint32_t n, uint32_t packetNumber) noexcept
{
    // With n = 3, packets 3, 6 and 9 match; packet number 0 appears only when the sequence wraps
    // to firstSequence - 1, and it never matches.
    return n != 0 && packetNumber != 0 && packetNumber % n == 0;
}

bool StreamScenario::randomlyDropped (uint32_t number) const noexcept
{
    if (loss.dropPercent <= 0.0)
        return false;

    // splitmix64 of the seed and the packet number: a fixed, well-spread draw for each packet.
    auto z = ((static_cast<uint64_t> (loss.seed) << 32) | number) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const auto draw = static_cast<double> (z >> 11) * 0x1.0p-53; // 0 <= draw < 1
    // With dropPercent 5, draws below 0.05 drop the packet.
    return draw * 100.0 < loss.dropPercent;
}

bool StreamScenario::dropped (uint32_t sequence) const noexcept
{
    return every (loss.dropEvery, packetNumber (sequence))
        || randomlyDropped (packetNumber (sequence))
        || std::find (loss.dropSequences.begin(), loss.dropSequences.end(), sequence) != loss.dropSequences.end();
}

bool StreamScenario::duplicated (uint32_t sequence) const noexcept
{
    return every (loss.duplicateEvery, packetNumber (sequence));
}

bool StreamScenario::reordered (uint32_t sequence) const noexcept
{
    return every (loss.reorderEvery, packetNumber (sequence));
}

int64_t StreamScenario::nextJitterNs()
{
    if (loss.jitterMs <= 0)
        return 0;
    // Both bounds are inclusive: jitterMs 2 gives 0 to 2,000,000 ns.
    std::uniform_int_distribution<int64_t> delay (0, static_cast<int64_t> (loss.jitterMs) * 1000000);
    return delay (random);
}
