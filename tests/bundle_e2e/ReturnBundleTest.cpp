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
#include <ostream>
#include <string>
#include <vector>

// Farrow Return as a user gets it: the built bundle in the console host, paced in real time,
// playing the Opus tone that the device emulator streams into the track.
namespace
{
constexpr int blockSize = 512;
constexpr int leftHz = 1000;
constexpr int rightHz = 1500; // a tone of its own on the right shows the channels in place
constexpr int toneDbfs = -12;

struct ReturnCase : NamedCase
{
    double hostRate;
    std::vector<std::string> settings; // extra host options
    double gainDb;
};

class ReturnBundle : public ::testing::TestWithParam<ReturnCase>
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }
};

TEST_P (ReturnBundle, PlaysTheDevicesToneAtTheLevelOfTheGain)
{
    const auto& c = GetParam();
    ScratchDirectory dir;
    const auto outputPath = dir.file ("output.wav");
    const int blocks = static_cast<int> (std::ceil (2.5 * c.hostRate / blockSize));

    DeviceEmulator emulator ({ "--session", "7003", "--tone-hz", std::to_string (leftHz), "--tone-right-hz",
                               std::to_string (rightHz), "--tone-dbfs", std::to_string (toneDbfs) });

    // The track carries a tone of its own, which the plug-in must replace, not mix in.
    std::vector<std::string> arguments { bundles::receive(), "--rate", std::to_string (static_cast<int> (c.hostRate)),
                                         "--block", std::to_string (blockSize), "--blocks", std::to_string (blocks),
                                         "--realtime", "--tone", "440,-6", "--output-wav", outputPath };
    arguments.insert (arguments.end(), c.settings.begin(), c.settings.end());
    HostProcess host (arguments);
    ASSERT_EQ (host.waitForExit (30000), 0) << host.transcript();

    const auto output = wav::read (outputPath);
    ASSERT_EQ (output.error, "");
    ASSERT_EQ (output.audio.channels.size(), 2u);
    ASSERT_EQ (output.audio.frames(), static_cast<size_t> (blocks) * blockSize);
    const auto& left = output.audio.channels[0];
    const auto& right = output.audio.channels[1];

    // Silence until the ring holds 308 ms of the stream, counted from the first block at the
    // latest; then the tone. Any earlier sound would be the track's own input or playback that
    // did not wait for its fill. The bound leaves room for the host's block pacing.
    const size_t onset = std::min (tone::firstNonZero (left), tone::firstNonZero (right));
    EXPECT_GE (onset, static_cast<size_t> (0.2 * c.hostRate)) << "sound before the ring could have filled";
    ASSERT_LE (onset, static_cast<size_t> (1.5 * c.hostRate)) << "no tone within 1.5 s\n" << host.transcript();

    // From 100 ms after the start (the fade-in is long over) to the end.
    const auto from = onset + static_cast<size_t> (0.1 * c.hostRate);
    const auto steadyLeft = tone::slice (left, from, left.size());
    const auto steadyRight = tone::slice (right, from, right.size());
    ASSERT_GE (steadyLeft.size(), static_cast<size_t> (0.8 * c.hostRate));

    // The emulator's peak is 32767 * 10^(-12/20) rounded, read back as a fraction of 32768.
    const double sourcePeak = std::round (32767.0 * std::pow (10.0, toneDbfs / 20.0)) / 32768.0;
    const double expectedRms = tone::sineRms (sourcePeak * std::pow (10.0, c.gainDb / 20.0));

    // The drift control bends the playback speed by at most 0.2 % while the fill settles; a
    // little more is left for the measurement. A wrong rate conversion would be off by 8.8 %.
    EXPECT_NEAR (tone::frequency (steadyLeft, c.hostRate), leftHz, leftHz * 0.0025);
    EXPECT_NEAR (tone::frequency (steadyRight, c.hostRate), rightHz, rightHz * 0.0025);
    EXPECT_NEAR (tone::decibels (tone::rms (steadyLeft), expectedRms), 0.0, 0.3);
    EXPECT_NEAR (tone::decibels (tone::rms (steadyRight), expectedRms), 0.0, 0.3);

    // No dropout and no burst: every 20 ms of the steady part holds the tone at its level.
    const auto window = static_cast<size_t> (0.02 * c.hostRate);
    for (const auto* channel : { &steadyLeft, &steadyRight })
    {
        const auto levels = tone::windowLevels (*channel, window);
        for (size_t i = 0; i < levels.size(); ++i)
        {
            const double off = tone::decibels (levels[i], expectedRms);
            ASSERT_NEAR (off, 0.0, 1.0) << (channel == &steadyLeft ? "left" : "right") << " window " << i
                                        << " starting " << (static_cast<double> (from + i * window) / c.hostRate) << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ReturnBundle,
    ::testing::Values (ReturnCase { { "Rate48000Gain0dB" }, 48000.0, {}, 0.0 },
                       ReturnCase { { "Rate44100GainMinus6dB" }, 44100.0, { "--set", "gain=-6" }, -6.0 }),
    CaseName());
} // namespace
