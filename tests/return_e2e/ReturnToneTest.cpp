#include "NamedCase.h"
#include "ReturnStreamFixture.h"
#include "ToneAnalysis.h"
#include "Probes.h"

#include <cmath>

namespace
{
// The device plays a different tone on each side, so that swapped or mixed channels show.
constexpr double leftHz = 1000.0;
constexpr double rightHz = 1500.0;
constexpr double toneDbfs = -12.0;

// The emulator's tone peak in 16-bit steps, as the plug-in scales it: 8,231 / 32,768.
double tonePeak()
{
    return std::round (32767.0 * std::pow (10.0, toneDbfs / 20.0)) / 32768.0;
}

struct ToneCase : NamedCase
{
    double rate;
    float gainDb;
};

class ReturnTone : public ReturnStreamTest,
                   public ::testing::WithParamInterface<ToneCase>
{
};
} // namespace

// After priming, the track carries the device's tone, resampled to the host rate and scaled by
// the gain, steadily and without the track's own input (PacedHost feeds a constant 0.25, which
// would lift the level by about 5 dB), and the ring never runs dry.
TEST_P (ReturnTone, TrackCarriesTheDeviceToneAtTheLevelOfTheGain)
{
    const auto& c = GetParam();
    startSession ({ "--tone-hz", std::to_string (leftHz), "--tone-right-hz", std::to_string (rightHz),
                    "--tone-dbfs", std::to_string (toneDbfs) },
                  c.rate, 480, c.gainDb);
    ASSERT_TRUE (playUntilPrimed()) << describe();

    // Until then the track was silent: neither its own input nor anything else came through.
    EXPECT_EQ (soundingBlocksBeforePriming, 0) << describe();

    // The fade-in after priming lasts 96 output frames; 100 ms is well past it.
    playFor (0.1);

    const auto underrunsBefore = ring().underruns.load();
    const auto trimsBefore = ring().trims.load();
    const auto recording = record (2.0);

    // Opus is lossy, so the level is held to about a decibel rather than to the bit.
    const double expectedRms = tone::sineRms (tonePeak() * std::pow (10.0, c.gainDb / 20.0));
    const auto window = static_cast<size_t> (c.rate * 0.02);

    struct Channel
    {
        const char* name;
        const std::vector<float>& samples;
        double hz;
    };

    for (const Channel& channel : { Channel { "left", recording.left, leftHz },
                                    Channel { "right", recording.right, rightHz } })
    {
        SCOPED_TRACE (channel.name);

        const auto level = tone::rms (channel.samples);
        EXPECT_NEAR (tone::decibels (level, expectedRms), 0.0, 1.0) << describe();

        // The drift servo may bend the step by at most 0.2 %; a wrong resampling ratio is far off.
        EXPECT_NEAR (tone::frequency (channel.samples, c.rate), channel.hz, channel.hz * 0.003)
            << describe();

        // Steady: no 20 ms stretch drops out, decays or jumps. A clean run stays within a few
        // hundredths of a decibel of the whole recording's level.
        const auto levels = tone::windowLevels (channel.samples, window);
        for (size_t i = 0; i < levels.size(); ++i)
            ASSERT_NEAR (tone::decibels (levels[i], level), 0.0, 0.5)
                << "20 ms window " << i << describe();
    }

    EXPECT_EQ (ring().underruns.load(), underrunsBefore) << describe();
    EXPECT_EQ (ring().trims.load(), trimsBefore) << describe();
    EXPECT_EQ (TransportProbe::network (processor->transport).lostPackets.load(), 0u) << describe();
    EXPECT_EQ (TransportProbe::network (processor->transport).droppedBlocks.load(), 0u) << describe();
    EXPECT_EQ (TransportProbe::network (processor->transport).state.load(), TransportState::Connected) << describe();
}

INSTANTIATE_TEST_SUITE_P (HostRates, ReturnTone,
                          ::testing::Values (ToneCase { { "At48000Unity" }, 48000.0, 0.0f },
                                             ToneCase { { "At44100Minus6dB" }, 44100.0, -6.0f },
                                             ToneCase { { "At96000Plus6dB" }, 96000.0, 6.0f }),
                          CaseName());
