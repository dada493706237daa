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
#include <cstring>
#include <optional>
#include <random>
#include <sstream>

// Farrow Send as a user gets it: the built bundle in the console host, streaming to the device
// emulator on the device side of the test network, and handing the track back to the host.
namespace
{
constexpr int blockSize = 512;
constexpr double toneHz = 997.0; // not a divisor of either rate, so no sample pattern repeats
constexpr double streamRate = 48000.0;
constexpr int packetBytes = 1372; // 28-byte header and 672 16-bit samples
constexpr int blockSamples = 672;
constexpr double pi = 3.14159265358979323846;

int blocksFor (double seconds, double hostRate)
{
    return static_cast<int> (std::ceil (seconds * hostRate / blockSize));
}

// The host paced in real time at this rate, with these further options.
std::vector<std::string> hostArguments (double hostRate, std::vector<std::string> extra)
{
    std::vector<std::string> arguments { bundles::send(), "--rate", std::to_string (static_cast<int> (hostRate)),
                                         "--block", std::to_string (blockSize), "--realtime" };
    arguments.insert (arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The samples of both files' channels differ nowhere, bit for bit (signed zeros and all).
void expectSameBits (const wav::Audio& expected, const wav::Audio& actual, size_t frames)
{
    ASSERT_EQ (actual.channels.size(), expected.channels.size());
    ASSERT_GE (actual.frames(), frames);
    ASSERT_GE (expected.frames(), frames);
    for (size_t c = 0; c < expected.channels.size(); ++c)
    {
        size_t differences = 0, first = 0;
        for (size_t i = 0; i < frames; ++i)
            if (std::memcmp (&expected.channels[c][i], &actual.channels[c][i], sizeof (float)) != 0 && differences++ == 0)
                first = i;
        EXPECT_EQ (differences, 0u) << "channel " << c << " of the host's audio was changed, first at sample " << first;
    }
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

    ScratchDirectory dir;
};

struct StreamCase : NamedCase
{
    double hostRate;
    double gainDb; // 0 leaves the gain at its default
};

class SendStream : public SendBundle,
                   public ::testing::WithParamInterface<StreamCase>
{
};

// Three seconds of a stereo tone, paced in real time, while the device records the stream.
TEST_P (SendStream, StreamsTheMonoMixOfTheTrackAtTheGainAndPassesTheTrackThroughUntouched)
{
    const auto& c = GetParam();
    const auto inputPath = dir.file ("input.wav");
    const auto outputPath = dir.file ("output.wav");
    const auto streamPath = dir.file ("stream.wav");

    // Left and right differ in level, so that the stream shows the mix is an average and the
    // pass-through shows the channels were not swapped. Their average has a peak of 0.375.
    constexpr double leftPeak = 0.5, rightPeak = 0.25;
    const double mixPeak = (leftPeak + rightPeak) / 2.0 * std::pow (10.0, c.gainDb / 20.0);
    const int blocks = blocksFor (3.0, c.hostRate);
    wav::Audio input;
    input.sampleRate = c.hostRate;
    input.channels.assign (2, std::vector<float> (static_cast<size_t> (blocks) * blockSize));
    for (size_t i = 0; i < input.frames(); ++i)
    {
        const double s = std::sin (2.0 * pi * toneHz * static_cast<double> (i) / c.hostRate);
        input.channels[0][i] = static_cast<float> (leftPeak * s);
        input.channels[1][i] = static_cast<float> (rightPeak * s);
    }
    ASSERT_TRUE (wav::writeFloat (inputPath, input));

    DeviceEmulator emulator ({ "--session", "7001", "--wav", streamPath });
    std::vector<std::string> options { "--blocks", std::to_string (blocks), "--input-wav", inputPath,
                                       "--output-wav", outputPath };
    if (c.gainDb != 0.0)
        options.insert (options.end(), { "--set", "gain=" + std::to_string (static_cast<int> (c.gainDb)) });
    HostProcess host (hostArguments (c.hostRate, options));
    ASSERT_EQ (host.waitForExit (30000), 0) << host.transcript();

    // The host's track, bit for bit, while the plug-in streams: the gain is the stream's alone.
    const auto output = wav::read (outputPath);
    ASSERT_EQ (output.error, "");
    ASSERT_EQ (output.audio.frames(), input.frames());
    expectSameBits (input, output.audio, input.frames());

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

    // The tone at 997 Hz of the 48 kHz clock (a 44.1 kHz track taken as 48 kHz without
    // resampling would be at 1,085 Hz), at the level of the mix and the gain.
    EXPECT_NEAR (tone::frequency (mono, streamRate), toneHz, 0.5);
    EXPECT_NEAR (tone::decibels (tone::rms (mono), tone::sineRms (mixPeak)), 0.0, 0.1);

    // Packet by packet: each one holds an unbroken stretch of the tone (linear interpolation and
    // 16 bits leave well under 1 % of its level), and each continues the one before it. A whole
    // block dropped without using up a number would show as a jump of the tone's phase: that
    // happened when the drain took a block that the audio thread had stamped after the drain's
    // clock reading (as it does when it catches up after a stall) and counted it stale. No
    // block may go missing.
    const double radiansPerBlock = 2.0 * pi * toneHz * blockSamples / streamRate;
    constexpr double toleranceRadians = 0.0175; // 1 degree; the blocks' own errors are far smaller
    std::ostringstream faults;
    int faultCount = 0;
    int missing = 0;
    tone::SineFit previous;
    // The host sets the gain after preparing the plug-in, as hosts do, so it ramps from its
    // default of 0 dB over the first 20 ms of the track. The stream starts with the track at the
    // earliest, so only the packets that begin within those 20 ms may hold part of the ramp:
    // their level lies between the two gains, and they still continue the tone's phase.
    const size_t rampPackets = c.gainDb != 0.0 ? static_cast<size_t> (std::ceil (0.02 * streamRate / blockSamples)) : 0;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        const auto fit = tone::fitSine (tone::slice (mono, i * blockSamples, (i + 1) * blockSamples), streamRate, toneHz);
        const double levelDb = tone::decibels (fit.peak, mixPeak);
        const bool clean = i < rampPackets ? levelDb >= std::min (0.0, -c.gainDb) - 0.1 && levelDb <= std::max (0.0, -c.gainDb) + 0.1
                                           : std::abs (levelDb) <= 0.1 && fit.residualRms < 0.01 * tone::sineRms (mixPeak);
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

// 44.1 kHz goes through the resampler; at 48 kHz the gain alone shapes the stream.
INSTANTIATE_TEST_SUITE_P (HostRates, SendStream,
                          ::testing::Values (StreamCase { { "Rate44100Gain0dB" }, 44100.0, 0.0 },
                                             StreamCase { { "Rate48000GainMinus6dB" }, 48000.0, -6.0 }),
                          CaseName());

// At 44.1 kHz, paced in real time.
TEST_F (SendBundle, DisablingStopsTheStreamAtOnceAndEnablingContinuesItsNumbers)
{
    DeviceEmulator emulator ({ "--session", "7002" });
    HostProcess host (hostArguments (44100.0, { "--blocks", std::to_string (blocksFor (2.4, 44100.0)), "--tone", "997,-6",
                                                "--set-at", "1.0:enabled=0", "--set-at", "1.6:enabled=1" }));
    ASSERT_EQ (host.waitForExit (30000), 0) << host.transcript();

    const auto switches = host.linesOf ("set-at");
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

// With no device to stream to, in whatever state the plug-in is, the host gets its track back
// bit for bit: a quarter of a second at 48 kHz, as fast as the host can, with the gain at
// +12 dB, which would show on any sample it touched.
struct PassCase : NamedCase
{
    std::vector<std::string> options;
    size_t channels;
};

class SendPassThrough : public SendBundle,
                        public ::testing::WithParamInterface<PassCase>
{
};

// Noise with the values a pass-through most easily spoils: signed zero, a denormal, values
// beyond full scale.
wav::Audio testInput (size_t channels, size_t frames)
{
    wav::Audio audio;
    audio.sampleRate = 48000.0;
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    audio.channels.assign (channels, std::vector<float> (frames));
    for (auto& channel : audio.channels)
    {
        for (auto& sample : channel)
            sample = noise (random);
        const float special[] = { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.5f, -2.0f, 1.0f, -1.0f };
        std::copy (std::begin (special), std::end (special), channel.begin() + 100);
    }
    return audio;
}

TEST_P (SendPassThrough, HandsTheTrackBackBitForBit)
{
    const auto& c = GetParam();
    constexpr size_t frames = 12000;
    const auto inputPath = dir.file ("input.wav");
    const auto outputPath = dir.file ("output.wav");
    const auto input = testInput (c.channels, frames);
    ASSERT_TRUE (wav::writeFloat (inputPath, input));

    std::vector<std::string> arguments { bundles::send(), "--input-wav", inputPath, "--seconds", "0.25",
                                         "--output-wav", outputPath, "--set", "gain=+12" };
    arguments.insert (arguments.end(), c.options.begin(), c.options.end());
    HostProcess host (arguments);
    ASSERT_EQ (host.waitForExit(), 0) << host.transcript();

    const auto output = wav::read (outputPath);
    ASSERT_EQ (output.error, "");
    expectSameBits (input, output.audio, frames);
    // After the input file ends the track is silent.
    for (size_t ch = 0; ch < output.audio.channels.size(); ++ch)
    {
        const auto tail = tone::slice (output.audio.channels[ch], frames, output.audio.frames());
        EXPECT_EQ (tone::firstNonZero (tail), tail.size()) << "channel " << ch;
    }

    // --bypass goes through the plug-in's own bypass parameter, as a host's bypass does.
    const bool bypassed = std::find (c.options.begin(), c.options.end(), "--bypass") != c.options.end();
    EXPECT_NE (host.find ("final", { { "name", "Bypass" }, { "text", bypassed ? "On" : "Off" } }), "") << host.transcript();
}

INSTANTIATE_TEST_SUITE_P (States, SendPassThrough,
                          ::testing::Values (PassCase { { "Stereo" }, {}, 2 },
                                             PassCase { { "OddBlockSize" }, { "--block", "333" }, 2 },
                                             PassCase { { "MonoLayout" }, { "--layout", "mono" }, 1 },
                                             PassCase { { "Bypassed" }, { "--bypass" }, 2 },
                                             PassCase { { "Offline" }, { "--offline" }, 2 },
                                             PassCase { { "Disabled" }, { "--set", "enabled=0" }, 2 }),
                          CaseName());
} // namespace
