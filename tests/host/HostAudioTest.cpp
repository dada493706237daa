/*
 * Unit tests of the host's audio helpers: the level meter's intervals and non-finite count, the
 * tone source's independence from block size, and WAV output and input. Files are written into a
 * scratch folder and read back with readWav. readWav loads every channel and frame of a WAV file
 * into one buffer through JUCE's reader and reports its rate. It returns an empty buffer, leaving
 * rate untouched, when the file cannot be read as WAV.
 */
#include "LevelMeter.h"
#include "ScratchFolder.h"
#include "ToneSource.h"
#include "WavFileSource.h"
#include "WavOutputFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    // The stream is handed over; the true argument has JUCE delete it if opening fails, and a
    // reader that opens owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}
} // namespace

TEST (LevelMeter, SplitsBlocksAtIntervalEndsAndKeepsTheRemainder)
{
    // Intervals of 4 frames fed with blocks of 3: the second block straddles the first end.
    host::LevelMeter meter (1000.0, 4);
    juce::AudioBuffer<float> block (2, 3);
    std::vector<host::LevelReading> readings;
    const auto collect = [&readings] (const host::LevelReading& r) { readings.push_back (r); };

    // Frames 0-2: left 1, 0, 0; right silent. Frames 3-5: left 0, 0, -0.5.
    block.clear();
    block.setSample (0, 0, 1.0f);
    // Meter at 1000 Hz with 4-frame intervals: this first block of 3 frames ends no interval, so
    // the callback is not called yet.
    meter.add (block, 2, 3, collect);
    EXPECT_TRUE (readings.empty());

    block.clear();
    block.setSample (0, 2, -0.5f);
    // Frame 3 completes the first interval, giving one reading; frames 4 and 5 stay pending.
    meter.add (block, 2, 3, collect);

    ASSERT_EQ (readings.size(), 1u);
    EXPECT_EQ (readings[0].frames, 4);
    // 4 frames at 1000 Hz end at 0.004 s.
    EXPECT_DOUBLE_EQ (readings[0].endSeconds, 0.004);
    EXPECT_FLOAT_EQ (readings[0].peak, 1.0f);
    EXPECT_FLOAT_EQ (readings[0].rms, std::sqrt (1.0f / 8.0f)); // one 1.0 among 4 frames x 2 channels

    // The -0.5 at frame 5 belongs to the second interval only.
    const auto rest = meter.pendingInterval();
    EXPECT_EQ (rest.frames, 2);
    EXPECT_FLOAT_EQ (rest.peak, 0.5f);

    const auto whole = meter.wholeRun();
    EXPECT_EQ (whole.frames, 6);
    EXPECT_FLOAT_EQ (whole.peak, 1.0f);
    // Over 6 frames of 2 channels: 1.0 squared plus 0.5 squared is 1.25, spread across 12 samples.
    EXPECT_FLOAT_EQ (whole.rms, std::sqrt (1.25f / 12.0f));
}

TEST (LevelMeter, CountsNonFiniteSamplesInsteadOfHidingThem)
{
    host::LevelMeter meter (48000.0, 0);
    juce::AudioBuffer<float> block (1, 4);
    block.clear();
    block.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    block.setSample (0, 1, std::numeric_limits<float>::infinity());
    block.setSample (0, 2, 0.25f);
    // No callback is passed, so only the whole-run figures are read.
    meter.add (block, 1, 4, nullptr);

    const auto whole = meter.wholeRun();
    // NaN and infinity are counted and left out of peak and RMS: the peak is the 0.25 and the RMS
    // stays a number.
    EXPECT_EQ (whole.nonFinite, 2);
    EXPECT_FLOAT_EQ (whole.peak, 0.25f);
    EXPECT_FALSE (std::isnan (whole.rms));
}

TEST (ToneSource, LevelAndSamplesDoNotDependOnTheBlockSize)
{
    const double rate = 48000.0;
    host::ToneSource inBig (1000.0, -6.0, rate), inSmall (1000.0, -6.0, rate);
    juce::AudioBuffer<float> big (2, 4800), small (2, 4800);

    inBig.render (big, 2, 4800);
    // Pieces of 7 frames; the last starts at 4795 and holds the remaining 5.
    for (int start = 0; start < 4800; start += 7)
    {
        juce::AudioBuffer<float> piece (2, 7);
        const int n = std::min (7, 4800 - start);
        inSmall.render (piece, 2, n);
        for (int c = 0; c < 2; ++c)
            small.copyFrom (c, start, piece, c, 0, n);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (big.getSample (c, i), small.getSample (c, i)) << "channel " << c << " sample " << i;

    // -6 dBFS peak; 1 kHz at 48 kHz has a sample on every crest.
    EXPECT_NEAR (big.getMagnitude (0, 0, 4800), 0.501187f, 1.0e-6f);
    // -6 dBFS is 10^(-6/20) = 0.501187, and a sine's RMS is its peak over the square root of 2.
    EXPECT_NEAR (big.getRMSLevel (0, 0, 4800), 0.501187f / std::sqrt (2.0f), 1.0e-5f);
    // The tone starts at phase zero.
    EXPECT_EQ (big.getSample (0, 0), 0.0f);
}

TEST (WavFiles, FloatOutputKeepsEverySampleBitForBit)
{
    hosttest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("out.wav");
    juce::AudioBuffer<float> block (3, 5); // one channel more than written, as the host's buffer may have
    // Negative zero, a subnormal and samples beyond plus or minus 1 would show any conversion or
    // clipping on the way.
    const float values[] = { 0.0f, -0.0f, 1.0e-40f, 1.5f, -2.0f };
    for (int i = 0; i < 5; ++i)
    {
        block.setSample (0, i, values[i]);
        block.setSample (1, i, -values[i] * 0.333f);
        block.setSample (2, i, 99.0f);
    }

    host::WavOutputFile out;
    ASSERT_EQ (out.open (file, 44100.0, 2, host::OutputSampleFormat::float32), "");
    ASSERT_TRUE (out.write (block, 5));
    // The second write appends the block's first 2 frames, so the file has 7 frames and frame i
    // equals block frame i % 5.
    ASSERT_TRUE (out.write (block, 2));
    out.close();

    double rate = 0.0;
    const auto back = readWav (file, rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 7; ++i)
        {
            const float expected = block.getSample (c, i % 5);
            const float got = back.getSample (c, i);
            // Bytes are compared because -0.0 == 0.0 would pass even with the sign lost.
            EXPECT_EQ (std::memcmp (&expected, &got, sizeof (float)), 0) << "channel " << c << " sample " << i;
        }
}

TEST (WavFiles, TwentyFourBitOutputRoundsToItsStep)
{
    hosttest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("out24.wav");
    juce::AudioBuffer<float> block (1, 3);
    block.setSample (0, 0, 0.5f);
    block.setSample (0, 1, -0.25f);
    block.setSample (0, 2, 1.0e-3f);

    host::WavOutputFile out;
    ASSERT_EQ (out.open (file, 48000.0, 1, host::OutputSampleFormat::int24), "");
    ASSERT_TRUE (out.write (block, 3));
    out.close();

    double rate = 0.0;
    const auto back = readWav (file, rate);
    ASSERT_EQ (back.getNumSamples(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (back.getSample (0, i), block.getSample (0, i), 1.0 / 8388608.0);
}

TEST (WavFiles, InputMapsChannelsAndFallsSilentAfterTheEnd)
{
    hosttest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("mono.wav");
    juce::AudioBuffer<float> mono (1, 4);
    for (int i = 0; i < 4; ++i)
        mono.setSample (0, i, 0.1f * (float) (i + 1));
    {
        // The scope ends the writer before the file is loaded.
        host::WavOutputFile out;
        ASSERT_EQ (out.open (file, 48000.0, 1, host::OutputSampleFormat::float32), "");
        ASSERT_TRUE (out.write (mono, 4));
    }

    host::WavFileSource source;
    ASSERT_EQ (source.load (file, 48000.0), "");
    juce::AudioBuffer<float> block (3, 3);

    // A mono file feeds every input channel; the second block runs past the file's end.
    source.render (block, 2, 3);
    // Set after the first render and checked after the second, to show that channels past
    // numChannels are left alone.
    block.setSample (2, 0, 7.0f); // beyond numChannels: left alone
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ (block.getSample (c, i), 0.1f * (float) (i + 1));

    source.render (block, 2, 3);
    for (int c = 0; c < 2; ++c)
    {
        // The first block used frames 0 to 2, so this one gets the file's last frame, 0.4, then
        // silence.
        EXPECT_FLOAT_EQ (block.getSample (c, 0), 0.4f);
        EXPECT_EQ (block.getSample (c, 1), 0.0f);
        EXPECT_EQ (block.getSample (c, 2), 0.0f);
    }
    EXPECT_EQ (block.getSample (2, 0), 7.0f);
}

TEST (WavFiles, InputAtAnotherRateIsResampledToTheHostRate)
{
    hosttest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("tone44.wav");
    host::ToneSource tone (441.0, -6.0, 44100.0);
    juce::AudioBuffer<float> second (2, 44100);
    tone.render (second, 2, 44100);
    {
        host::WavOutputFile out;
        ASSERT_EQ (out.open (file, 44100.0, 2, host::OutputSampleFormat::float32), "");
        ASSERT_TRUE (out.write (second, 44100));
    }

    host::WavFileSource source;
    ASSERT_EQ (source.load (file, 48000.0), "");
    EXPECT_EQ (source.getFileSampleRate(), 44100.0);
    // One second of 44100 frames becomes 48000 at the host rate.
    EXPECT_EQ (source.getLengthInSamples(), 48000);

    // The same tone, now at 48 kHz: compare with a tone generated there, away from the start
    // where the interpolator is still filling.
    juce::AudioBuffer<float> got (2, 48000);
    source.render (got, 2, 48000);
    host::ToneSource reference (441.0, -6.0, 48000.0);
    juce::AudioBuffer<float> expected (2, 48000);
    reference.render (expected, 2, 48000);
    float worst = 0.0f;
    // Compares channel 1 only, keeping 100 samples off each end.
    for (int i = 100; i < 47900; ++i)
        worst = std::max (worst, std::abs (got.getSample (1, i) - expected.getSample (1, i)));
    EXPECT_LT (worst, 1.0e-4f); // a delay of even one sample would show as about 0.03
}

TEST (WavFiles, UnreadableInputsAreReportedNotPlayed)
{
    hosttest::ScratchFolder scratch;
    const auto text = scratch.folder.getChildFile ("notes.wav");
    text.replaceWithText ("this is not audio");

    host::WavFileSource source;
    // A missing file and a text file each give a non-empty error.
    EXPECT_NE (source.load (scratch.folder.getChildFile ("missing.wav"), 48000.0), "");
    EXPECT_NE (source.load (text, 48000.0), "");

    host::WavOutputFile out;
    EXPECT_NE (out.open (scratch.folder.getChildFile ("no/such/folder/out.wav"), 48000.0, 2,
                         host::OutputSampleFormat::float32), "");
    // Zero output channels are refused, as is a folder that does not exist.
    EXPECT_NE (out.open (scratch.folder.getChildFile ("none.wav"), 48000.0, 0,
                         host::OutputSampleFormat::float32), "");
}
