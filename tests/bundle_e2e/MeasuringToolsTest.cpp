/*
 * Checks the WAV and tone helpers against signals built here, whose right answers follow from how
 * they were built. Each WAV test writes a temporary file whose name includes the process id. The
 * test reads the file back and removes it before asserting.
 */
#include "ToneAnalysis.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// The measuring sticks of the end-to-end tests, against signals whose answers are known.
namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> sine (double hz, double peak, double rate, size_t count, double phase = 0.0)
{
    std::vector<float> out (count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float> (peak * std::sin (2.0 * pi * hz * static_cast<double> (i) / rate + phase));
    return out;
}

std::string tempPath (const char* name)
{
    return ::testing::TempDir() + name + std::to_string (getpid()) + ".wav";
}

TEST (WavFile, FloatSamplesComeBackBitForBit)
{
    wav::Audio audio;
    audio.sampleRate = 44100.0;
    // -0.0f and the subnormal 1e-40f check that samples come back without rounding or loss of
    // sign.
    audio.channels = { { 0.5f, -0.0f, 1.5f, 1e-40f }, { -1.0f, 0.25f, -3.0f, 0.1f } };
    const auto path = tempPath ("float");
    ASSERT_TRUE (wav::writeFloat (path, audio));

    const auto back = wav::read (path);
    std::remove (path.c_str());
    ASSERT_EQ (back.error, "");
    EXPECT_EQ (back.audio.sampleRate, 44100.0);
    ASSERT_EQ (back.audio.channels.size(), 2u);
    // Vector equality treats -0 and 0 as equal, so the sign bits are compared separately.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (std::signbit (back.audio.channels[c][i]), std::signbit (audio.channels[c][i]));
    EXPECT_EQ (back.audio.channels, audio.channels);
}

// 16-bit mono as the emulator records it, with a chunk before the data that must be skipped
// (odd-sized, so its pad byte matters) and a data chunk whose declared size runs past the end,
// as in a recording cut off mid-write.
TEST (WavFile, SixteenBitPcmSkipsOtherChunksAndKeepsWhatACutFileHolds)
{
    std::vector<uint8_t> bytes;
    auto tag = [&] (const char* t) { bytes.insert (bytes.end(), t, t + 4); };
    auto u32 = [&] (uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back (static_cast<uint8_t> (v >> (8 * i))); };
    auto u16 = [&] (uint16_t v) { bytes.push_back (static_cast<uint8_t> (v)); bytes.push_back (static_cast<uint8_t> (v >> 8)); };
    // The RIFF size is left at 0; the reader never looks at it.
    tag ("RIFF"); u32 (0); tag ("WAVE");
    tag ("fmt "); u32 (16); u16 (1); u16 (1); u32 (48000); u32 (96000); u16 (2); u16 (16);
    // Size 3 plus a pad byte: the reader only lands on "data" if it skips the pad.
    tag ("LIST"); u32 (3); bytes.insert (bytes.end(), { 'a', 'b', 'c', 0 });
    // Declares 100 bytes, but only 8 follow, so the reader clamps to 8 bytes and gets 4 samples.
    tag ("data"); u32 (100);
    for (const int16_t s : { int16_t (32767), int16_t (-32768), int16_t (16384), int16_t (-1) })
        u16 (static_cast<uint16_t> (s));

    const auto path = tempPath ("pcm16");
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    const auto read = wav::read (path);
    std::remove (path.c_str());

    ASSERT_EQ (read.error, "");
    EXPECT_EQ (read.audio.sampleRate, 48000.0);
    ASSERT_EQ (read.audio.channels.size(), 1u);
    // 32767 lands just below 1, -32768 exactly on -1, 16384 on 0.5 and -1 on -1/32768.
    EXPECT_EQ (read.audio.channels[0], (std::vector<float> { 32767.0f / 32768.0f, -1.0f, 0.5f, -1.0f / 32768.0f }));
}

TEST (ToneMeasure, FrequencyAndLevelOfAKnownSine)
{
    const auto s = sine (997.0, 0.375, 48000.0, 48000, 0.3);
    EXPECT_NEAR (tone::frequency (s, 48000.0), 997.0, 0.001);
    EXPECT_NEAR (tone::rms (s), tone::sineRms (0.375), 1e-4);
    // Half the level is 20 log10 (0.5), about -6.02 dB.
    EXPECT_NEAR (tone::decibels (0.5, 1.0), -6.0206, 1e-4);

    // 960 samples are 20 ms, so one second holds exactly 50 windows. Each window holds 19.94
    // periods, not a whole number, so its level wanders slightly around the sine's RMS.
    const auto levels = tone::windowLevels (s, 960);
    ASSERT_EQ (levels.size(), 50u);
    for (const double level : levels)
        EXPECT_NEAR (tone::decibels (level, tone::sineRms (0.375)), 0.0, 0.05);
}

// Block by block, the fit tells a stream with whole blocks left out from one broken anywhere else.
TEST (ToneMeasure, BlockFitsCountWholeMissingBlocksAndRejectAnyOtherBreak)
{
    constexpr size_t block = 672;
    constexpr double rate = 48000.0, hz = 997.0;
    // Each 672-sample block spans 13.958 periods, about 87.7 radians.
    const double radiansPerBlock = 2.0 * pi * hz * block / rate;
    const auto stream = sine (hz, 0.375, rate, 20 * block, 1.0);
    auto fitBlock = [&] (const std::vector<float>& s, size_t start) { return tone::fitSine (tone::slice (s, start, start + block), rate, hz); };

    const auto first = fitBlock (stream, 3 * block);
    EXPECT_NEAR (first.peak, 0.375, 1e-6);
    EXPECT_LT (first.residualRms, 1e-6);

    struct Case
    {
        const char* what;
        size_t laterStart;
        std::optional<int> missing;
    };
    // One sample too far shifts the phase by 2 pi * 997 / 48000, about 0.13 rad. That is far
    // outside the tolerance of 0.0175 rad, about one degree, and neither shifted start matches any
    // k up to 20.
    for (const auto& c : { Case { "the next block", 4 * block, 0 },
                           Case { "one block left out", 5 * block, 1 },
                           Case { "seven blocks left out", 11 * block, 7 },
                           Case { "100 samples too far", 4 * block + 100, std::nullopt },
                           Case { "one sample too far", 4 * block + 1, std::nullopt } })
        EXPECT_EQ (tone::blocksMissingBetween (first, fitBlock (stream, c.laterStart), radiansPerBlock, 20, 0.0175), c.missing)
            << c.what;

    // A sine at 997 * 48000 / 44100, near 1085 Hz, fitted as 997 Hz over one block leaves a
    // residual above a tenth of the level.
    const auto tooFast = sine (hz * 48000.0 / 44100.0, 0.375, rate, block);
    EXPECT_GT (tone::fitSine (tooFast, rate, hz).residualRms, 0.1 * tone::sineRms (0.375));
}

TEST (ToneMeasure, FirstNonZeroAndSlice)
{
    // 1e-30f is a normal nonzero float and -0.0f counts as zero, so the first nonzero index is 3.
    const std::vector<float> s { 0.0f, -0.0f, 0.0f, 1e-30f, 0.0f };
    EXPECT_EQ (tone::firstNonZero (s), 3u);
    EXPECT_EQ (tone::firstNonZero (std::vector<float> (4, 0.0f)), 4u);
    // An end past the size is clamped to 5, and a begin past the size yields an empty slice.
    EXPECT_EQ (tone::slice (s, 3, 99), (std::vector<float> { 1e-30f, 0.0f }));
    EXPECT_TRUE (tone::slice (s, 7, 9).empty());
}
} // namespace
