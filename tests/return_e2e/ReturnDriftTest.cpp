#include "NamedCase.h"
#include "ReturnStreamFixture.h"
#include "Probes.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <vector>

namespace
{
// The drift control steers the fill it sees at the start of each block towards this.
constexpr double targetFill = 29568.0;

// How far the fill may stray, judged second by second. The servo saturates 1,000 samples from
// the target, and the fill saws by a packet (1,920 samples) and a block; where in that sawtooth
// the blocks start slides slowly with the two clocks, and the servo steers by what it sees there.
// Priming leaves 16 packets, 1,152 samples above the target, before the first block's share is
// read. Measured over twelve runs of ten seconds, every second lay between 1,140 below and 950
// above the target, the first one included; the lowest was a start a late block had disturbed,
// which the servo then took back.
constexpr double allowedOffset = 1500.0;

// What moves the fill from outside the servo, and what the servo then needs a minute or more to
// win back at its limit of 0.2 %: a stall of the device, the network thread or the test's host
// long enough to run the ring dry (an underrun), to overfill it (a trim, a dropped block) or to
// make the plug-in flush it (a pause of the host, the end of the stream). A busy machine does
// that now and then; such a stretch is not what this test measures, so it flushes the ring,
// primes again and starts the ten seconds over, a bounded number of times. Playback also starts
// that much off when a stall lands its backlog just as it primes, which moves the fill without
// any of these counts: a first second off its target is taken the same way.
constexpr int attempts = 8;

struct Disturbances
{
    uint32_t underruns = 0, trims = 0, dropped = 0, resyncs = 0;
    uint64_t hostPauses = 0;

    bool operator!= (const Disturbances& o) const
    {
        return underruns != o.underruns || trims != o.trims || dropped != o.dropped || resyncs != o.resyncs
            || hostPauses != o.hostPauses;
    }
};

// The mean of the middle half of one second of fills. The test machine's scheduler now and then
// stalls the host, the device or the network thread for up to ~150 ms, and each stall throws a
// dozen blocks' fills up to ~15,000 samples off; the servo rides those out, and they are not what
// this measures. Averaging the middle half keeps the packets' sawtooth from biasing the figure.
double middleHalfMean (std::vector<double> fills)
{
    std::sort (fills.begin(), fills.end());
    const auto cut = static_cast<long> (fills.size() / 4);
    const auto kept = static_cast<double> (fills.size()) - 2.0 * static_cast<double> (cut);
    return std::accumulate (fills.begin() + cut, fills.end() - cut, 0.0) / kept;
}

struct DriftCase : NamedCase
{
    double ppm;
    double rate;
};

class ReturnDrift : public ReturnStreamTest,
                    public ::testing::WithParamInterface<DriftCase>
{
protected:
    double playOneSecond();
    Disturbances disturbances();
};
} // namespace

// One second of blocks, judged by the fills their drift control saw.
double ReturnDrift::playOneSecond()
{
    const auto blocksPerSecond = static_cast<size_t> (1.0 / host->blockSeconds());
    std::vector<double> fills;
    for (size_t i = 0; i < blocksPerSecond; ++i)
    {
        host->runBlock();
        fills.push_back (host->fillAtLastBlockStart());
    }
    return middleHalfMean (std::move (fills));
}

Disturbances ReturnDrift::disturbances()
{
    // Relaxed: plain counts, each read on its own.
    const auto network = TransportProbe::network (processor->transport);
    return { ring().underruns.load (std::memory_order_relaxed), ring().trims.load (std::memory_order_relaxed),
             network.droppedBlocks.load (std::memory_order_relaxed),
             network.resyncRequest.load (std::memory_order_relaxed), host->pauses() };
}

// With the device's clock 200 ppm fast or slow, the fill stays near its target for ten seconds
// in which nothing outside the servo disturbed it: the ring neither runs dry nor overflows. A servo that steered the wrong way runs off within seconds.
// One that did nothing at all would drift only about 19 samples a second, which ten seconds
// cannot tell from the noise: the drift control's arithmetic has unit tests of its own.
TEST_P (ReturnDrift, FillStaysNearItsTarget)
{
    const auto& c = GetParam();
    startSession ({ "--drift-ppm", std::to_string (c.ppm) }, c.rate, 480, 0.0f);

    bool judged = false;
    for (int attempt = 1; attempt <= attempts && ! judged; ++attempt)
    {
        if (attempt > 1)
        {
            // Release, as the network thread's own restart request: the next block flushes the
            // ring.
            TransportProbe::network (processor->transport).resyncRequest.fetch_add (1, std::memory_order_release);
        }
        ASSERT_TRUE (playUntilPrimed()) << describe();
        const auto before = disturbances();
        judged = true;
        for (int second = 0; second < 10; ++second)
        {
            const auto mean = playOneSecond();
            const bool offAtStart = second == 0 && std::abs (mean - targetFill) > allowedOffset;
            if (disturbances() != before || offAtStart)
            {
                std::cout << "attempt " << attempt << ": disturbed in second " << second << " after priming, "
                          << mean - targetFill << " samples from the target; flushing and priming again"
                          << describe() << std::endl;
                judged = false;
                break;
            }
            EXPECT_NEAR (mean, targetFill, allowedOffset) << "second " << second << " after priming" << describe();
        }
    }
    ASSERT_TRUE (judged) << "no ten seconds went undisturbed in " << attempts << " attempts" << describe();
    EXPECT_EQ (TransportProbe::network (processor->transport).lostPackets.load(), 0u) << describe();
}

INSTANTIATE_TEST_SUITE_P (DeviceClocks, ReturnDrift,
                          ::testing::Values (DriftCase { { "Fast200ppmAt48000" }, 200.0, 48000.0 },
                                             DriftCase { { "Slow200ppmAt48000" }, -200.0, 48000.0 },
                                             DriftCase { { "Fast200ppmAt44100" }, 200.0, 44100.0 },
                                             DriftCase { { "Slow200ppmAt44100" }, -200.0, 44100.0 }),
                          CaseName());
