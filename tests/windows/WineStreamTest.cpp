/*
 * Runs the Windows modules in real time under Wine against the device emulator and judges the
 * audio that results. The Return test has the emulator play a stereo tone and checks the host's
 * output WAV for onset, frequency, level and 20 ms dropouts. The Send test feeds a stereo track,
 * checks that the host's output is unchanged, then checks the emulator's packets for numbering,
 * size and a continuous mono mix. Each test constructs the emulator before the host process, and
 * every SetUp refuses to run off the test network.
 */
#include "DeviceEmulator.h"
#include "ScratchDirectory.h"
#include "TestNetwork.h"
#include "ToneAnalysis.h"
#include "WavFile.h"
#include "WineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>

// Audio between the Windows modules, run in real time by the Windows console host under Wine,
// and the device emulator on the other side of the test network.
namespace
{
// Generous because the first run in a build folder also sets up Wine's prefix.
constexpr int hostTimeoutMs = 120000;
// Host block length in frames, shared by both tests and used to size each run.
constexpr int blockSize = 512;
constexpr double pi = 3.14159265358979323846;

class WindowsStream : public ::testing::Test
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }
};

TEST_F (WindowsStream, ReturnPlaysTheDevicesToneAtTheLevelOfTheGain)
{
    constexpr double hostRate = 48000.0;
    constexpr int leftHz = 1000, rightHz = 1500, toneDbfs = -12;
    constexpr double gainDb = -6.0;
    ScratchDirectory dir;
    const auto outputPath = dir.file ("output.wav");
    // Three seconds of blocks, rounded up: 3 * 48000 / 512 = 281.25, so 282 blocks.
    const int blocks = static_cast<int> (std::ceil (3.0 * hostRate / blockSize));

    // The emulator plays leftHz on the left and rightHz on the right, both at toneDbfs.
    DeviceEmulator emulator ({ "--session", "7101", "--tone-hz", std::to_string (leftHz), "--tone-right-hz",
                               std::to_string (rightHz), "--tone-dbfs", std::to_string (toneDbfs) });
    // The track carries a tone of its own, which the plug-in replaces.
    HostProcess host (winebuild::runner(), winebuild::hostArguments (
        winebuild::returnBundle(), { "--rate", "48000", "--block", std::to_string (blockSize), "--blocks",
                                     std::to_string (blocks), "--realtime", "--tone", "440,-6", "--set", "gain=-6",
                                     "--output-wav", winebuild::windowsPath (outputPath) }));
    ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();

    const auto output = wav::read (outputPath);
    ASSERT_EQ (output.error, "");
    ASSERT_EQ (output.audio.channels.size(), 2u);
    const auto& left = output.audio.channels[0];
    const auto& right = output.audio.channels[1];

    // Silence until the ring has filled, then the tone.
    const size_t onset = std::min (tone::firstNonZero (left), tone::firstNonZero (right));
    // The onset is the earlier of the two channels' first non-zero samples; at 48 kHz the bounds
    // are 9600 and 72000 samples.
    EXPECT_GE (onset, static_cast<size_t> (0.2 * hostRate)) << "sound before the ring could have filled";
    ASSERT_LE (onset, static_cast<size_t> (1.5 * hostRate)) << "no tone within 1.5 s\n" << host.transcript();

    // Skipping 100 ms (4800 samples) past the onset means level and frequency are judged on the
    // settled tone only.
    const auto from = onset + static_cast<size_t> (0.1 * hostRate);
    const auto steadyLeft = tone::slice (left, from, left.size());
    const auto steadyRight = tone::slice (right, from, right.size());
    // At least one second of steady signal is needed for the frequency and level estimates.
    ASSERT_GE (steadyLeft.size(), static_cast<size_t> (1.0 * hostRate));

    // The tone's peak rounded to a whole step of 32767 and scaled by 1/32768: 32767 * 10^(-12/20)
    // ≈ 8230.7, rounded to 8231, gives about 0.2512.
    const double sourcePeak = std::round (32767.0 * std::pow (10.0, toneDbfs / 20.0)) / 32768.0;
    // The -6 dB gain scales that peak by about 0.501, so the expected RMS is that of a sine with a
    // peak of about 0.126.
    const double expectedRms = tone::sineRms (sourcePeak * std::pow (10.0, gainDb / 20.0));
    const double leftDb = tone::decibels (tone::rms (steadyLeft), expectedRms);
    const double rightDb = tone::decibels (tone::rms (steadyRight), expectedRms);
    // Frequency within 0.25%: ±2.5 Hz at 1000 Hz and ±3.75 Hz at 1500 Hz.
    EXPECT_NEAR (tone::frequency (steadyLeft, hostRate), leftHz, leftHz * 0.0025);
    EXPECT_NEAR (tone::frequency (steadyRight, hostRate), rightHz, rightHz * 0.0025);
    // Each channel within 0.3 dB of the expected level, which holds only if the gain was applied
    // to the emulator's tone.
    EXPECT_NEAR (leftDb, 0.0, 0.3);
    EXPECT_NEAR (rightDb, 0.0, 0.3);

    // No dropout and no burst: every 20 ms of the steady part holds the tone at its level.
    double worstDb = 0.0;
    // 20 ms at 48 kHz is 960 samples per window.
    const auto window = static_cast<size_t> (0.02 * hostRate);
    for (const auto* channel : { &steadyLeft, &steadyRight })
        for (const auto level : tone::windowLevels (*channel, window))
        {
            const double off = tone::decibels (level, expectedRms);
            // Keeps the window furthest from the expected level in either direction, with its
            // sign, so one quiet or loud window sets worstDb.
            if (std::abs (off) > std::abs (worstDb))
                worstDb = off;
        }
    EXPECT_NEAR (worstDb, 0.0, 1.0) << "a 20 ms window off the tone's level";

    std::cout << "figures: onset_ms=" << (1000.0 * static_cast<double> (onset) / hostRate) << " left_db=" << leftDb
              << " right_db=" << rightDb << " worst_window_db=" << worstDb << std::endl;
    // The onset is truncated to whole milliseconds for the recorded property.
    RecordProperty ("onset_ms", static_cast<int> (1000.0 * static_cast<double> (onset) / hostRate));
}

TEST_F (WindowsStream, SendStreamsTheTrackWithoutAGapAndPassesItThroughUntouched)
{
    // The host runs at 44.1 kHz while the stream runs at 48 kHz, so the Send module must convert
    // the rate.
    constexpr double hostRate = 44100.0, streamRate = 48000.0, toneHz = 997.0;
    // Each packet must be packetBytes long and carry blockSamples mono frames of the stream.
    constexpr int packetBytes = 1372, blockSamples = 672;
    // The stream is judged as the mean of the two channels: (0.5 + 0.25) / 2 = 0.375 peak.
    constexpr double leftPeak = 0.5, rightPeak = 0.25, mixPeak = (leftPeak + rightPeak) / 2.0;
    ScratchDirectory dir;
    const auto inputPath = dir.file ("input.wav");
    const auto outputPath = dir.file ("output.wav");
    const auto streamPath = dir.file ("stream.wav");

    // 3 * 44100 / 512 = 258.4, so 259 blocks or 132608 frames.
    const int blocks = static_cast<int> (std::ceil (3.0 * hostRate / blockSize));
    wav::Audio input;
    input.sampleRate = hostRate;
    // Both channels hold the same 997 Hz sine at different peaks, so their mean is a sine of peak
    // 0.375.
    input.channels.assign (2, std::vector<float> (static_cast<size_t> (blocks) * blockSize));
    for (size_t i = 0; i < input.frames(); ++i)
    {
        const double s = std::sin (2.0 * pi * toneHz * static_cast<double> (i) / hostRate);
        input.channels[0][i] = static_cast<float> (leftPeak * s);
        input.channels[1][i] = static_cast<float> (rightPeak * s);
    }
    ASSERT_TRUE (wav::writeFloat (inputPath, input));

    DeviceEmulator emulator ({ "--session", "7102", "--wav", streamPath });
    HostProcess host (winebuild::runner(), winebuild::hostArguments (
        winebuild::sendBundle(), { "--rate", "44100", "--block", std::to_string (blockSize), "--blocks",
                                   std::to_string (blocks), "--realtime", "--input-wav", winebuild::windowsPath (inputPath),
                                   "--output-wav", winebuild::windowsPath (outputPath) }));
    ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();

    // The host's track, bit for bit.
    const auto output = wav::read (outputPath);
    ASSERT_EQ (output.error, "");
    ASSERT_EQ (output.audio.channels.size(), 2u);
    ASSERT_EQ (output.audio.frames(), input.frames());
    // memcmp compares raw bytes, so any change to a sample, even a sign-of-zero difference,
    // counts.
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (output.audio.channels[c].data(), input.channels[c].data(), input.frames() * sizeof (float)), 0)
            << "channel " << c << " of the host's audio was changed";

    // Every packet whole, numbered 0, 1, 2, ... with no gap. 3 s make 213 blocks of the stream.
    const auto packets = emulator.events ("pcm");
    // At least 150 packets is about 2.1 s of stream at 672 frames per packet.
    ASSERT_GE (packets.size(), 150u) << host.transcript();
    int numberingFaults = 0;
    // Packet i must report seq i, so one lost or reordered packet shifts every later seq, and each
    // of those counts as a fault.
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].text ("bytes") != std::to_string (packetBytes) || packets[i].text ("seq") != std::to_string (i)
            || packets[i].text ("gap") != "0")
            ++numberingFaults;
    EXPECT_EQ (numberingFaults, 0) << "packets out of sequence or not " << packetBytes << " bytes";

    const auto stream = wav::read (streamPath);
    ASSERT_EQ (stream.error, "");
    ASSERT_EQ (stream.audio.sampleRate, streamRate);
    // The emulator's WAV must hold exactly the packets' frames, 672 per packet.
    ASSERT_EQ (stream.audio.frames(), packets.size() * blockSamples);
    const auto& mono = stream.audio.channels[0];
    const double levelDb = tone::decibels (tone::rms (mono), tone::sineRms (mixPeak));
    // A frequency within 0.5 Hz shows that the 44.1 to 48 kHz conversion kept the pitch.
    EXPECT_NEAR (tone::frequency (mono, streamRate), toneHz, 0.5);
    EXPECT_NEAR (levelDb, 0.0, 0.1);

    // Packet by packet: each holds the tone cleanly and continues the one before it, so no
    // block went missing between them.
    const double radiansPerBlock = 2.0 * pi * toneHz * blockSamples / streamRate;
    std::ostringstream faults;
    int unclean = 0, missing = 0;
    tone::SineFit previous;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        const auto fit = tone::fitSine (tone::slice (mono, i * blockSamples, (i + 1) * blockSamples), streamRate, toneHz);
        // Clean means the fitted peak is within 0.1 dB of 0.375 and the residual is under 1% of
        // that sine's RMS.
        const bool clean = std::abs (tone::decibels (fit.peak, mixPeak)) <= 0.1 && fit.residualRms < 0.01 * tone::sineRms (mixPeak);
        // The first packet has nothing before it and counts as continuing; each later one gets a
        // count of missing blocks, empty when no count fits the phase step.
        const auto skipped = i > 0 ? tone::blocksMissingBetween (previous, fit, radiansPerBlock, 20, 0.0175) : std::optional<int> (0);
        // Every faulty packet is counted, but only the first five are described in the message.
        if ((! clean || ! skipped) && unclean++ < 5)
            faults << "\n  packet " << i << (clean ? "" : " does not hold the tone cleanly")
                   << (skipped ? "" : " does not continue the packet before it");
        // A packet that does not continue adds nothing to missing; it is already counted in
        // unclean.
        missing += skipped.value_or (0);
        previous = fit;
    }
    EXPECT_EQ (unclean, 0) << faults.str();
    EXPECT_EQ (missing, 0) << "blocks lost between packets";

    std::cout << "figures: packets=" << packets.size() << " numbering_faults=" << numberingFaults
              << " blocks_missing=" << missing << " stream_level_db=" << levelDb << std::endl;
    RecordProperty ("packets", static_cast<int> (packets.size()));
}
} // namespace
