#include "BundlePaths.h"
#include "DeviceEmulator.h"
#include "HostProcess.h"
#include "ScratchDirectory.h"
#include "SineFit.h"
#include "TestNetwork.h"
#include "ToneAnalysis.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

// Farrow Send as a user gets it: the built bundle in the console host at 44,100 Hz, paced in
// real time, streaming to the device emulator on the device side of the test network.
namespace
{
constexpr double hostRate = 44100.0;
constexpr int blockSize = 512;
constexpr double toneHz = 997.0; // not a divisor of either rate, so no sample pattern repeats
constexpr double streamRate = 48000.0;
constexpr int packetBytes = 1372; // 28-byte header and 672 16-bit samples
constexpr int blockSamples = 672;

int blocksFor (double seconds)
{
    return static_cast<int> (std::ceil (seconds * hostRate / blockSize));
}

std::vector<std::string> hostArguments (std::vector<std::string> extra)
{
    std::vector<std::string> arguments { bundles::send(), "--rate", "44100", "--block", std::to_string (blockSize),
                                         "--realtime" };
    arguments.insert (arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// Every PcmAudio packet that the emulator saw is whole, and the numbers run 0, 1, 2, ... without
// a gap: the first packet of a plug-in instance carries 0 and no number is skipped or reused.
void expectUnbrokenSequence (const std::vector<EmulatorEvent>& packets)
{
    std::ostringstream faults;
    int faultCount = 0;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        const auto& p = packets[i];
        const bool whole = p.text ("bytes") == std::to_string (packetBytes);
        const bool inOrder = p.text ("seq") == std::to_string (i) && p.text ("gap") == "0";
        if ((! whole || ! inOrder) && faultCount++ < 5)
            faults << "\n  packet " << i << ": seq=" << p.text ("seq") << " gap=" << p.text ("gap")
                   << " bytes=" << p.text ("bytes");
    }
    EXPECT_EQ (faultCount, 0) << "packets out of sequence or not " << packetBytes << " bytes:" << faults.str();
}

class SendBundle : public ::testing::Test
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }
};

TEST_F (SendBundle, StreamsTheMonoMixOfTheTrackAndPassesTheTrackThroughUntouched)
{
    ScratchDirectory dir;
    const auto inputPath = dir.file ("input.wav");
    const auto outputPath = dir.file ("output.wav");
    const auto streamPath = dir.file ("stream.wav");

    // Left and right differ in level, so that the stream shows the mix is an average and the
    // pass-through shows the channels were not swapped. Their average has a peak of 0.375.
    constexpr double leftPeak = 0.5, rightPeak = 0.25, mixPeak = (leftPeak + rightPeak) / 2.0;
    const int blocks = blocksFor (3.0);
    wav::Audio input;
    input.sampleRate = hostRate;
    input.channels.assign (2, std::vector<float> (static_cast<size_t> (blocks) * blockSize));
    for (size_t i = 0; i < input.frames(); ++i)
    {
        const double s = std::sin (2.0 * 3.14159265358979323846 * toneHz * static_cast<double> (i) / hostRate);
        input.channels[0][i] = static_cast<float> (leftPeak * s);
        input.channels[1][i] = static_cast<float> (rightPeak * s);
    }
    ASSERT_TRUE (wav::writeFloat (inputPath, input));

    DeviceEmulator emulator ({ "--session", "7001", "--wav", streamPath });
    HostProcess host (hostArguments ({ "--blocks", std::to_string (blocks), "--input-wav", inputPath,
                                       "--output-wav", outputPath }));
    ASSERT_EQ (host.waitForExit (30000), 0) << host.transcript();

    // The host's track, bit for bit.
    const auto output = wav::read (outputPath);
    ASSERT_EQ (output.error, "");
    ASSERT_EQ (output.audio.channels.size(), 2u);
    ASSERT_EQ (output.audio.frames(), input.frames());
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (output.audio.channels[c].data(), input.channels[c].data(), input.frames() * sizeof (float)), 0)
            << "channel " << c << " of the host's audio was changed";

    // The stream: it starts once the device is claimed, a few milliseconds in, and then runs
    // to the end. 3 s make 213 blocks; 150 leave room for a slow start on a busy machine.
    const auto packets = emulator.events ("pcm");
    ASSERT_GE (packets.size(), 150u) << host.transcript();
    expectUnbrokenSequence (packets);

    const auto stream = wav::read (streamPath);
    ASSERT_EQ (stream.error, "");
    ASSERT_EQ (stream.audio.sampleRate, streamRate);
    ASSERT_EQ (stream.audio.channels.size(), 1u);
    ASSERT_EQ (stream.audio.frames(), packets.size() * blockSamples);
    const auto& mono = stream.audio.channels[0];

    // The tone at 997 Hz of the 48 kHz clock (a stream taken as 48 kHz without resampling would
    // be at 1,085 Hz), at the level of the mix.
    EXPECT_NEAR (tone::frequency (mono, streamRate), toneHz, 0.5);
    EXPECT_NEAR (tone::decibels (tone::rms (mono), tone::sineRms (mixPeak)), 0.0, 0.1);

    // Packet by packet: each one holds an unbroken stretch of the tone (linear interpolation and
    // 16 bits leave well under 1 % of its level), and each continues the one before it. A whole
    // block dropped without using up a number would show as a jump of the tone's phase: that
    // happened when the drain took a block that the audio thread had stamped after the drain's
    // clock reading (as it does when it catches up after a stall) and counted it stale. No
    // block may go missing.
    const double radiansPerBlock = 2.0 * 3.14159265358979323846 * toneHz * blockSamples / streamRate;
    constexpr double toleranceRadians = 0.0175; // 1 degree; the blocks' own errors are far smaller
    std::ostringstream faults;
    int faultCount = 0;
    int missing = 0;
    tone::SineFit previous;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        const auto fit = tone::fitSine (tone::slice (mono, i * blockSamples, (i + 1) * blockSamples), streamRate, toneHz);
        const double levelDb = tone::decibels (fit.peak, mixPeak);
        const bool clean = std::abs (levelDb) <= 0.1 && fit.residualRms < 0.01 * tone::sineRms (mixPeak);
        const auto skipped = i > 0 ? tone::blocksMissingBetween (previous, fit, radiansPerBlock, 20, toleranceRadians)
                                   : std::optional<int> (0);
        if ((! clean || ! skipped) && faultCount++ < 5)
            faults << "\n  packet " << i << ": level " << levelDb << " dB, residual " << fit.residualRms
                   << (skipped ? "" : ", does not continue the packet before it");
        missing += skipped.value_or (0);
        previous = fit;
    }
    EXPECT_EQ (faultCount, 0) << "packets that do not hold the tone:" << faults.str();
    EXPECT_EQ (missing, 0) << "blocks lost between packets";
    RecordProperty ("blocks_lost_between_packets", missing);
}

TEST_F (SendBundle, DisablingStopsTheStreamAtOnceAndEnablingContinuesItsNumbers)
{
    DeviceEmulator emulator ({ "--session", "7002" });
    HostProcess host (hostArguments ({ "--blocks", std::to_string (blocksFor (2.4)), "--tone", "997,-6",
                                       "--set-at", "1.0:enabled=0", "--set-at", "1.6:enabled=1" }));
    ASSERT_EQ (host.waitForExit (30000), 0) << host.transcript();

    const auto switches = host.linesStartingWith ("set-at ");
    ASSERT_EQ (switches.size(), 2u) << host.transcript();
    const uint32_t offMs = switches[0].atMs;
    const uint32_t onMs = switches[1].atMs;

    // The host prints the switch just before the block that carries it, and that block sends
    // nothing; the network thread notices at its next turn (a turn waits at most 2 ms), so at
    // most a block that its drain already had in hand may still go out. Seen from outside,
    // through the output of two processes on a busy machine, that is allowed 20 ms. A stream
    // that went on after the switch (the change not reaching the plug-in or its network thread,
    // or queued audio still sent while inactive) puts a packet there every 14 ms. Single blocks
    // and single loop turns are beyond what this view can resolve.
    constexpr uint32_t marginMs = 20;

    const auto packets = emulator.events ("pcm");
    std::vector<EmulatorEvent> before, during, after;
    for (const auto& p : packets)
    {
        if (static_cast<int32_t> (p.atMs - (offMs + marginMs)) <= 0)
            before.push_back (p);
        else if (static_cast<int32_t> (p.atMs - onMs) <= 0)
            during.push_back (p);
        else
            after.push_back (p);
    }

    ASSERT_GE (before.size(), 40u) << "the stream did not run before it was disabled\n" << host.transcript();
    const auto lastBefore = before.back();
    RecordProperty ("last_packet_ms_after_switch", static_cast<int> (static_cast<int32_t> (lastBefore.atMs - offMs)));
    ASSERT_TRUE (during.empty()) << during.size() << " packets arrived while disabled, the first "
                                 << static_cast<int32_t> (during.front().atMs - offMs) << " ms after the switch";

    // Back on: the numbers go on from where they stopped.
    ASSERT_GE (after.size(), 30u) << "the stream did not resume\n" << host.transcript();
    EXPECT_EQ (after.front().number ("seq"), lastBefore.number ("seq") + 1);
    expectUnbrokenSequence (packets);
}
} // namespace
