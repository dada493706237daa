#pragma once

#include <cstdint>
#include <random>
#include <vector>

// When the return stream's packets fall due and which of them the scenario spoils.

// Paces packets by an absolute clock: packet k of a run is due at start + k * period, so no
// error accumulates. A device clock that is fast by P ppm makes the period frameMs / (1 + P e-6).
class StreamPacer
{
public:
    StreamPacer (int frameMs, double driftPpm);

    void start (int64_t nowNs) noexcept;
    int64_t nextDueNs() const noexcept;
    void advance() noexcept { ++index; }

    double periodNs() const noexcept { return period; }

private:
    double period;
    int64_t startNs = 0;
    uint64_t index = 0;
};

// Packet numbers count from 1 at firstSequence: packet n carries firstSequence + n - 1.
struct LossSettings
{
    uint32_t firstSequence = 0;
    uint32_t dropEvery = 0;        // packets n, 2n, ... are not sent
    std::vector<uint32_t> dropSequences;
    double dropPercent = 0.0;      // each packet is not sent with this chance, drawn from seed
                                   // and its packet number, so a run can be told again exactly
    uint32_t duplicateEvery = 0;   // packets n, 2n, ... are sent twice
    uint32_t reorderEvery = 0;     // packets n, 2n, ... go out after the packet that follows them
    int jitterMs = 0;              // each packet is delayed by 0 to jitterMs, order kept
    uint32_t seed = 1;             // of the jitter and the random drops
};

class StreamScenario
{
public:
    explicit StreamScenario (LossSettings settings);

    bool dropped (uint32_t sequence) const noexcept;
    bool duplicated (uint32_t sequence) const noexcept;
    bool reordered (uint32_t sequence) const noexcept;

    // Extra delay for the next packet, uniform from 0 to jitterMs.
    int64_t nextJitterNs();

    uint32_t firstSequence() const noexcept { return loss.firstSequence; }

private:
    static bool every (uint32_t n, uint32_t packetNumber) noexcept;
    bool randomlyDropped (uint32_t packetNumber) const noexcept;
    uint32_t packetNumber (uint32_t sequence) const noexcept { return sequence - loss.firstSequence + 1; }

    LossSettings loss;
    std::mt19937 random;
};
