#include "BundlePaths.h"
#include "DeviceEmulator.h"
#include "HostProcess.h"
#include "NamedCase.h"
#include "ScratchDirectory.h"
#include "TestNetwork.h"
#include "ToneAnalysis.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Farrow Return as a user gets it: the built bundle in the console host, paced in real time,
// playing the Opus tone that the device emulator streams into the track.
namespace
{
class ReturnBundle : public ::testing::Test
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }

    ScratchDirectory dir;
};

int blocksFor (double seconds, double rate, int blockSize)
{
    return static_cast<int> (std::ceil (seconds * rate / blockSize));
}

// Runs the bundle with these options and reads back what it played; a run or a file that fails
// fails the test.
wav::Audio playTrack (const std::string& outputPath, std::vector<std::string> options, size_t expectedFrames)
{
    std::vector<std::string> arguments { bundles::receive(), "--realtime", "--output-wav", outputPath };
    arguments.insert (arguments.end(), options.begin(), options.end());
    HostProcess host (arguments);
    EXPECT_EQ (host.waitForExit (30000), 0) << host.transcript();

    const auto output = wav::read (outputPath);
    EXPECT_EQ (output.error, "") << host.transcript();
    EXPECT_EQ (output.audio.channels.size(), 2u);
    EXPECT_EQ (output.audio.frames(), expectedFrames);
    return output.audio;
}

// The device's tone: a tone of its own on the right shows the channels in place.
constexpr double leftHz = 1000.0;
constexpr double rightHz = 1500.0;
constexpr int toneDbfs = -12;

struct ToneCase : NamedCase
{
    double hostRate;
    int blockSize;
    double gainDb; // 0 leaves the gain at its default
};

class ReturnTone : public ReturnBundle,
                   public ::testing::WithParamInterface<ToneCase>
{
};

TEST_P (ReturnTone, PlaysTheDevicesToneAtTheLevelOfTheGain)
{
    const auto& c = GetParam();
    const int blocks = blocksFor (2.5, c.hostRate, c.blockSize);

    DeviceEmulator emulator ({ "--session", "7003", "--tone-hz", std::to_string (static_cast<int> (leftHz)),
                               "--tone-right-hz", std::to_string (static_cast<int> (rightHz)), "--tone-dbfs",
                               std::to_string (toneDbfs) });

    // The track carries a tone of its own, which the plug-in must replace, not mix in: it would
    // lift the level by several decibels and break the windows' steadiness.
    std::vector<std::string> options { "--rate", std::to_string (static_cast<int> (c.hostRate)), "--block",
                                       std::to_string (c.blockSize), "--blocks", std::to_string (blocks),
                                       "--tone", "440,-6" };
    if (c.gainDb != 0.0)
        options.insert (options.end(), { "--set", "gain=" + std::to_string (static_cast<int> (c.gainDb)) });
    const auto output = playTrack (dir.file ("output.wav"), options, static_cast<size_t> (blocks) * c.blockSize);
    ASSERT_FALSE (HasFailure());

    // Silence until the ring holds 308 ms of the stream, counted from the first block at the
    // latest; then the tone. Any earlier sound would be the track's own input or playback that
    // did not wait for its fill. The bound leaves room for the host's block pacing.
    const auto& left = output.channels[0];
    const auto& right = output.channels[1];
    const size_t onset = std::min (tone::firstNonZero (left), tone::firstNonZero (right));
    EXPECT_GE (onset, static_cast<size_t> (0.2 * c.hostRate)) << "sound before the ring could have filled";
    ASSERT_LE (onset, static_cast<size_t> (1.5 * c.hostRate)) << "no tone within 1.5 s";

    // The emulator's peak is 32767 * 10^(-12/20) rounded, read back as a fraction of 32768.
    const double sourcePeak = std::round (32767.0 * std::pow (10.0, toneDbfs / 20.0)) / 32768.0;
    const double expectedRms = tone::sineRms (sourcePeak * std::pow (10.0, c.gainDb / 20.0));

    // From 100 ms after the start (the fade-in of 96 frames is long over) to the end.
    const auto from = onset + static_cast<size_t> (0.1 * c.hostRate);
    const auto window = static_cast<size_t> (0.02 * c.hostRate);
    struct Channel
    {
        const char* name;
        std::vector<float> steady;
        double hz;
    };
    for (const auto& channel : { Channel { "left", tone::slice (left, from, left.size()), leftHz },
                                 Channel { "right", tone::slice (right, from, right.size()), rightHz } })
    {
        SCOPED_TRACE (channel.name);
        ASSERT_GE (channel.steady.size(), static_cast<size_t> (0.8 * c.hostRate));

        // The drift control bends the playback speed by at most 0.2 % while the fill settles; a
        // little more is left for the measurement. A wrong rate conversion would be off by 8.8 %.
        EXPECT_NEAR (tone::frequency (channel.steady, c.hostRate), channel.hz, channel.hz * 0.0025);

        // Opus is lossy, so the level is held to a fraction of a decibel rather than to the bit.
        const double level = tone::rms (channel.steady);
        EXPECT_NEAR (tone::decibels (level, expectedRms), 0.0, 0.3);

        // No dropout, no burst, no decay: every 20 ms of the steady part holds the tone within
        // half a decibel of the whole part's level.
        const auto levels = tone::windowLevels (channel.steady, window);
        for (size_t i = 0; i < levels.size(); ++i)
            ASSERT_NEAR (tone::decibels (levels[i], level), 0.0, 0.5)
                << "window " << i << " starting " << (static_cast<double> (from + i * window) / c.hostRate) << " s";
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, ReturnTone,
                          ::testing::Values (ToneCase { { "Rate48000Gain0dB" }, 48000.0, 512, 0.0 },
                                             ToneCase { { "Rate44100GainMinus6dB" }, 44100.0, 480, -6.0 },
                                             ToneCase { { "Rate96000Gain6dB" }, 96000.0, 512, 6.0 }),
                          CaseName());

// Ways of taking Farrow Return off the network while the device streams at 48 kHz: from the
// block that starts at silentFrom seconds the track is exactly silent (no fade, no tail of the
// stream), and before it the device's tone plays.
struct SilenceCase : NamedCase
{
    std::vector<std::string> options;
    double seconds;
    int blockSize;
    double silentFrom;
};

class ReturnSilence : public ReturnBundle,
                      public ::testing::WithParamInterface<SilenceCase>
{
};

TEST_P (ReturnSilence, TrackFallsSilentAtOnce)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    constexpr int deviceDbfs = -6;
    DeviceEmulator emulator ({ "--tone-dbfs", std::to_string (deviceDbfs) });

    std::vector<std::string> options { "--block", std::to_string (c.blockSize), "--seconds", std::to_string (c.seconds) };
    options.insert (options.end(), c.options.begin(), c.options.end());
    const auto output = playTrack (dir.file ("output.wav"), options,
                                   static_cast<size_t> (blocksFor (c.seconds, rate, c.blockSize)) * c.blockSize);
    ASSERT_FALSE (HasFailure());

    const auto silentFrom = static_cast<size_t> (c.silentFrom * rate);
    const double toneRms = tone::sineRms (std::pow (10.0, deviceDbfs / 20.0));
    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch == 0 ? "left" : "right");
        const auto& samples = output.channels[ch];

        // The last half second before the switch, in quarters, carries the tone, and so does
        // the last block: the switch took effect neither late nor early.
        if (silentFrom > 0)
        {
            for (const double level : tone::windowLevels (tone::slice (samples, silentFrom - static_cast<size_t> (0.5 * rate), silentFrom),
                                                          static_cast<size_t> (0.25 * rate)))
                EXPECT_NEAR (tone::decibels (level, toneRms), 0.0, 0.5);
            const auto lastBlock = tone::slice (samples, silentFrom - static_cast<size_t> (c.blockSize), silentFrom);
            EXPECT_NEAR (tone::decibels (tone::rms (lastBlock), toneRms), 0.0, 1.0) << "the block before the switch";
        }

        const auto silent = tone::slice (samples, silentFrom, samples.size());
        const auto sounding = tone::firstNonZero (silent);
        EXPECT_EQ (sounding, silent.size()) << "sound " << static_cast<double> (sounding) / rate << " s after " << c.silentFrom << " s";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Switches, ReturnSilence,
    ::testing::Values (
        // 2.0 s is the start of block 200.
        SilenceCase { { "BypassedAtTwoSeconds" }, { "--set-at", "2.0:Bypass=1" }, 3.0, 480, 2.0 },
        SilenceCase { { "SwitchedOffAtTwoSeconds" }, { "--set-at", "2.0:enabled=0" }, 3.0, 480, 2.0 },
        // Neither the device's tone nor the track's own input reaches the output.
        SilenceCase { { "RenderingOffline" }, { "--offline", "--tone", "1000,-3" }, 2.5, 512, 0.0 }),
    CaseName());
} // namespace
