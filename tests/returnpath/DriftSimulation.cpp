#include "DriftSimulation.h"

#include "returnpath/PlaybackRing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace driftSimulation
{
namespace
{
using DecodedFrame = std::array<int16_t, PlaybackRing::packetSamples>;

// 1 kHz at 48 kHz: 48 frames a period, so every decoded frame holds 20 whole periods and the
// stream is one unbroken tone, left and right a quarter period apart.
DecodedFrame toneFrame()
{
    constexpr double twoPi = 6.283185307179586;
    DecodedFrame f {};
    for (size_t i = 0; i < f.size() / 2; ++i)
    {
        const double angle = twoPi * static_cast<double> (i % 48) / 48.0;
        f[2 * i] = static_cast<int16_t> (std::lround (8000.0 * std::sin (angle)));
        f[2 * i + 1] = static_cast<int16_t> (std::lround (8000.0 * std::cos (angle)));
    }
    return f;
}

// Times in whole units of 1 / (hostRate (1e6 + ppm)) s, in which both the device's frame period,
// 20 ms / (1 + ppm 1e-6), and the host's block period, blockSize / hostRate, are whole numbers.
// Ten minutes at 96 kHz come to about 6e13 units.
struct Clocks
{
    int64_t hostRate;
    int64_t blockSize;
    int64_t deviceScale; // 1e6 + ppm

    int64_t packetDue (int64_t n) const { return n * 20000 * hostRate; }
    int64_t blockStart (int64_t k) const { return k * blockSize * deviceScale; }
    int64_t fromSeconds (int64_t s) const { return s * hostRate * deviceScale; }
    double seconds (int64_t t) const { return static_cast<double> (t) / static_cast<double> (hostRate * deviceScale); }
};

class Loop
{
public:
    Loop (const Setup& s, const Observation& o)
        : setup (s),
          observation (o),
          clocks { s.hostRate, s.blockSize, 1000000 + s.devicePpm }
    {
        // As the processor prepares the ring for the host's rate.
        ring->baseStep = static_cast<float> (static_cast<double> (deviceRate) / s.hostRate);
        ring->step = ring->baseStep;
        result.clockRatio = clockRatio (s.devicePpm, s.hostRate);
    }

    Result run()
    {
        const auto end = clocks.fromSeconds (setup.seconds);
        int64_t nextPacket = 0;

        for (int64_t k = 0; clocks.blockStart (k) < end; ++k)
        {
            const auto start = clocks.blockStart (k);

            while (clocks.packetDue (nextPacket) <= start)
                arrive (nextPacket++);

            if (! hostStalls (start))
                playBlock (clocks.seconds (start));
        }

        result.meanStep = observedSamples > 0.0 ? observedStepSum / observedSamples : 0.0;
        result.underruns = ring->underruns.load (std::memory_order_relaxed); // one thread: any order would do
        result.trims = ring->trims.load (std::memory_order_relaxed);
        return result;
    }

private:
    bool inTroubleWindow (int64_t t) const
    {
        const auto& trouble = setup.trouble;
        return t >= clocks.packetDue (trouble.firstPacket)
            && t < clocks.packetDue (static_cast<int64_t> (trouble.firstPacket) + trouble.packets);
    }

    bool hostStalls (int64_t t) const
    {
        return setup.trouble.kind == Trouble::Kind::hostStall && inTroubleWindow (t);
    }

    void arrive (int64_t n)
    {
        const auto& trouble = setup.trouble;
        const auto windowEnd = static_cast<int64_t> (trouble.firstPacket) + trouble.packets;
        const bool inWindow = n >= trouble.firstPacket && n < windowEnd;

        if (trouble.kind == Trouble::Kind::deviceSilent && inWindow)
            return;

        if (trouble.kind == Trouble::Kind::lateBurst)
        {
            if (inWindow)
                return;

            if (n == windowEnd)
                for (uint32_t i = 0; i < trouble.packets; ++i)
                    store();
        }

        store();
    }

    // As the network thread stores a decoded frame: a full ring turns it away and the audio side
    // is asked to start over.
    void store()
    {
        if (ring->writeDecoded (frame.data()))
            return;

        ++result.refusedFrames;
        // Release, as the network thread makes the request; the audio side's check acquires it.
        restartRequest.fetch_add (1, std::memory_order_release);
    }

    uint32_t fill() const
    {
        // One thread does both sides here, so relaxed loads see every store before them.
        return ring->ringWrite.load (std::memory_order_relaxed) - ring->ringRead.load (std::memory_order_relaxed);
    }

    // One host block, as the audio thread runs it while connected: the restart check and the drift
    // control, then a frame from the ring per output sample.
    void playBlock (double t)
    {
        ring->followRestartRequest (restartRequest, restartSeen);
        const auto seen = fill();
        ring->trimAndSteer();
        const auto step = ring->step;

        for (int j = 0; j < setup.blockSize; ++j)
            ring->readPlaybackFrame (out);

        result.minStep = std::min (result.minStep, step);
        result.maxStep = std::max (result.maxStep, step);

        if (result.primedAt < 0.0)
        {
            if (ring->playing)
                result.primedAt = t;
            return;
        }

        judge (t, seen, step);
    }

    void judge (double t, uint32_t seen, float step)
    {
        if (seen < observation.bandLow || seen > observation.bandHigh)
            result.lastOutOfBand = t;

        result.minFillAfterBlock = std::min (result.minFillAfterBlock, fill());

        if (t < observation.from)
            return;

        result.minFill = std::min (result.minFill, seen);
        result.maxFill = std::max (result.maxFill, seen);
        observedStepSum += static_cast<double> (step) * setup.blockSize;
        observedSamples += setup.blockSize;
    }

    const Setup setup;
    const Observation observation;
    const Clocks clocks;
    const DecodedFrame frame = toneFrame();
    std::unique_ptr<PlaybackRing> ring = std::make_unique<PlaybackRing>(); // 128 KiB: not on the stack
    std::atomic<uint32_t> restartRequest { 0 };
    uint32_t restartSeen = 0;
    float out[2] {};
    double observedStepSum = 0.0;
    double observedSamples = 0.0;
    Result result;
};
} // namespace

double clockRatio (int devicePpm, int hostRate)
{
    return deviceRate * (1.0 + devicePpm * 1e-6) / hostRate;
}

Result run (const Setup& setup, const Observation& observation)
{
    return Loop (setup, observation).run();
}
} // namespace driftSimulation
