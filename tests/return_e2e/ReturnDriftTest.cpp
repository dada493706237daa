#include "ReturnStreamFixture.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
// The drift control steers the fill it sees at the start of each block towards this.
constexpr double targetFill = 29568.0;

// How far the fill may stray, judged second by second. The servo saturates 1,000 samples from
// the target, and the fill saws by a packet (1,920 samples) and a block. Measured over thirteen
// runs of ten seconds, every second lay between 490 below and 1,010 above the target, the first
// one included (priming leaves 16 packets, 1,152 samples above the target, before the first
// block's share is read); the bound adds half again as margin.
constexpr double allowedOffset = 1500.0;

// The mean of one second of fills after the highest and lowest tenth are set aside. The test
// machine's scheduler now and then stalls the host or the device for up to ~150 ms, and each
// stall throws a few blocks' fills up to ~10,000 samples off; the servo rides those out, and
// they are not what this measures.
double trimmedMean (std::vector<double> fills)
{
    std::sort (fills.begin(), fills.end());
    const auto cut = static_cast<long> (fills.size() / 10);
    const auto kept = static_cast<double> (fills.size()) - 2.0 * static_cast<double> (cut);
    return std::accumulate (fills.begin() + cut, fills.end() - cut, 0.0) / kept;
}

struct DriftCase
{
    const char* name;
    double ppm;
    double rate;
};

// Test names and failure messages show the case by its name.
std::ostream& operator<< (std::ostream& out, const DriftCase& c)
{
    return out << c.name;
}

class ReturnDrift : public ReturnStreamTest,
                    public ::testing::WithParamInterface<DriftCase>
{
};
} // namespace

// With the device's clock 200 ppm fast or slow, the fill stays near its target, and the ring
// neither runs dry nor overflows. A servo that steered the wrong way runs off within seconds.
// One that did nothing at all would drift only about 19 samples a second, which ten seconds
// cannot tell from the noise: the drift control's arithmetic has unit tests of its own.
TEST_P (ReturnDrift, FillStaysNearItsTarget)
{
    const auto& c = GetParam();
    startSession ({ "--drift-ppm", std::to_string (c.ppm) }, c.rate, 480, 0.0f);
    ASSERT_TRUE (playUntilPrimed()) << describe();

    const auto underrunsBefore = ring().underruns.load();
    const auto blocksPerSecond = static_cast<size_t> (1.0 / host->blockSeconds());

    for (int second = 0; second < 10; ++second)
    {
        std::vector<double> fills;
        for (size_t i = 0; i < blocksPerSecond; ++i)
        {
            host->runBlock();
            fills.push_back (host->fillAtLastBlockStart());
        }

        EXPECT_NEAR (trimmedMean (fills), targetFill, allowedOffset)
            << "second " << second << " after priming" << describe();
    }

    EXPECT_EQ (ring().underruns.load(), underrunsBefore) << describe();
    EXPECT_EQ (ring().trims.load(), 0u) << describe();
    EXPECT_EQ (processor->transport.droppedBlocks.load(), 0u) << describe();
    EXPECT_EQ (processor->transport.lostPackets.load(), 0u) << describe();
}

INSTANTIATE_TEST_SUITE_P (DeviceClocks, ReturnDrift,
                          ::testing::Values (DriftCase { "Fast200ppmAt48000", 200.0, 48000.0 },
                                             DriftCase { "Slow200ppmAt48000", -200.0, 48000.0 },
                                             DriftCase { "Fast200ppmAt44100", 200.0, 44100.0 },
                                             DriftCase { "Slow200ppmAt44100", -200.0, 44100.0 }),
                          [] (const auto& row) { return std::string (row.param.name); });
