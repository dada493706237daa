#include <gtest/gtest.h>

#include "processor/BridgeProcessor.h"
#include "returnpath/TrackWriter.h"

#include <vector>

namespace
{
constexpr float unset = 99.0f;

// A small multi-channel buffer of plain arrays, pre-filled with a marker so that untouched
// samples stand out.
struct Channels
{
    Channels (int numChannels, int numSamples)
        : data (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (numSamples), unset))
    {
        for (auto& c : data)
            pointers.push_back (c.data());
    }

    float* const* get() { return pointers.data(); }
    float at (int channel, int index) const { return data[static_cast<size_t> (channel)][static_cast<size_t> (index)]; }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};
} // namespace

TEST (ReturnFrameShape, AppliesGainThenClampsEachSideBeforeTheMix)
{
    struct Case
    {
        const char* what;
        float gain, left, right;
        float expectedLeft, expectedRight, expectedMono;
    };

    const float plus12dB = BridgeProcessor::decibelsToGain (12.0f);

    const Case cases[] = {
        { "unity", 1.0f, 0.5f, -0.25f, 0.5f, -0.25f, 0.125f },
        { "+12 dB pushes left past full scale", plus12dB, 0.5f, -0.1f, 1.0f, -0.1f * plus12dB, (1.0f - 0.1f * plus12dB) * 0.5f },
        { "negative side clamps at -1", 4.0f, -0.5f, 0.1f, -1.0f, 0.4f, -0.3f },
        { "both sides clamp", 8.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.0f },
        { "zero gain", 0.0f, 0.9f, -0.9f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = trackWriter::shape (c.gain, c.left, c.right);
        EXPECT_FLOAT_EQ (out.left, c.expectedLeft);
        EXPECT_FLOAT_EQ (out.right, c.expectedRight);
        EXPECT_FLOAT_EQ (out.mono, c.expectedMono);
    }

    // The example of the +12 dB case in numbers: about -0.398 on the right and 0.301 mono.
    const auto loud = trackWriter::shape (plus12dB, 0.5f, -0.1f);
    EXPECT_NEAR (loud.right, -0.398f, 0.001f);
    EXPECT_NEAR (loud.mono, 0.301f, 0.001f);
}

TEST (ReturnFrameWrite, MapsTheFrameOntoEveryChannelOfTheSample)
{
    const trackWriter::Shaped frame { 0.75f, -0.5f, 0.125f };

    struct Case
    {
        int numChannels;
        std::vector<float> expected; // per channel, at the written index
    };

    const Case cases[] = {
        { 1, { 0.125f } },
        { 2, { 0.75f, -0.5f } },
        { 3, { 0.75f, -0.5f, 0.125f } },
        { 5, { 0.75f, -0.5f, 0.125f, 0.125f, 0.125f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numChannels);
        Channels buffer (c.numChannels, 4);
        trackWriter::write (buffer.get(), c.numChannels, 2, frame);

        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            EXPECT_EQ (buffer.at (ch, 2), c.expected[static_cast<size_t> (ch)]) << "channel " << ch;

            for (int i : { 0, 1, 3 })
                EXPECT_EQ (buffer.at (ch, i), unset) << "channel " << ch << " index " << i;
        }
    }
}

TEST (ReturnFrameRender, TakesOneGainStepAndOneRingFramePerSample)
{
    // A ring holding a constant frame, enough to prime the reader at once.
    PlaybackRing ring;
    std::vector<int16_t> decoded (PlaybackRing::packetSamples);
    for (size_t i = 0; i < decoded.size(); i += 2)
    {
        decoded[i] = 16384;     // 0.5
        decoded[i + 1] = -8192; // -0.25
    }
    while (ring.ringWrite.load() - ring.ringRead.load() < PlaybackRing::targetFill)
        ASSERT_TRUE (ring.writeDecoded (decoded.data()));

    // A gain that ramps from 1 to 3 over 200 samples.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    gain.reset (200);
    gain.setCurrentAndTargetValue (1.0f);
    gain.setTargetValue (3.0f);

    constexpr int numSamples = 300;
    Channels stereo (2, numSamples);
    trackWriter::render (ring, gain, stereo.get(), 2, numSamples);

    // Every sample of both channels is written.
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < numSamples; ++j)
            ASSERT_NE (stereo.at (ch, j), unset) << "channel " << ch << " index " << j;

    // The first sample is the fade-in's first step at the first gain step.
    EXPECT_FLOAT_EQ (stereo.at (0, 0), 0.5f * (1.0f + 2.0f / 200.0f) / 96.0f);

    // From the 96th sample the fade-in is complete while the gain is still ramping: the output
    // follows the gain sample by sample, and the left side clamps once it passes full scale.
    EXPECT_NEAR (stereo.at (0, 95), 0.5f * (1.0f + 2.0f * 96.0f / 200.0f), 1e-5f);
    EXPECT_NEAR (stereo.at (1, 95), -0.25f * (1.0f + 2.0f * 96.0f / 200.0f), 1e-5f);
    EXPECT_FLOAT_EQ (stereo.at (0, 150), 1.0f);
    EXPECT_NEAR (stereo.at (1, 150), -0.25f * (1.0f + 2.0f * 151.0f / 200.0f), 1e-5f);

    // After the ramp the gain is 3: the left side clamps, the right does not.
    EXPECT_FLOAT_EQ (stereo.at (0, 250), 1.0f);
    EXPECT_FLOAT_EQ (stereo.at (1, 250), -0.75f);
    EXPECT_FALSE (gain.isSmoothing());

    // A mono track on the same stream gets the mix of the clamped sides.
    Channels mono (1, 10);
    trackWriter::render (ring, gain, mono.get(), 1, 10);
    for (int j = 0; j < 10; ++j)
        EXPECT_FLOAT_EQ (mono.at (0, j), (1.0f - 0.75f) * 0.5f);
}
