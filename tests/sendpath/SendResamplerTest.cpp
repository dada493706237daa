#include <gtest/gtest.h>

#include "ResamplerState.h"
#include "sendpath/SendPath.h"
#include "sendpath/SendResampler.h"

#include <vector>

namespace
{
struct Output
{
    int input;   // index of the input (0 = priming sample) that produced it
    float value;
};

// Feeds the ramp 0, 1, 2, ..., numInputs - 1. With a ramp an output's value is its own time
// (input index before it plus its position), which shows where each output was taken.
std::vector<Output> feedRamp (double hostRate, int numInputs)
{
    ResamplerState s (hostRate);
    std::vector<Output> out;

    for (int k = 0; k < numInputs; ++k)
        sendResampler::feed (s, static_cast<float> (k), [&] (float y) { out.push_back ({ k, y }); });

    return out;
}
} // namespace

TEST (SendResampler, At48kEachInputIsOneOutputUnchanged)
{
    ResamplerState s (48000.0);
    const float inputs[] = { 0.3f, -0.7f, 0.123456f, 1.0f, -1.0f, 0.0f, 0.5f };
    std::vector<float> out;

    for (auto x : inputs)
    {
        const auto before = out.size();
        sendResampler::feed (s, x, [&] (float y) { out.push_back (y); });
        EXPECT_EQ (out.size(), before + 1);
    }

    // The first goes out as it is; the others are interpolated at position 1, which comes out
    // at the input within the rounding of (m - prev) + prev.
    ASSERT_EQ (out.size(), std::size (inputs));
    EXPECT_EQ (out[0], inputs[0]);
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_FLOAT_EQ (out[i], inputs[i]);
}

TEST (SendResampler, At44100The147InputsAfterPrimingGive160Outputs)
{
    const auto out = feedRamp (44100.0, 148);

    ASSERT_EQ (out.size(), 161u); // the priming output and 160 more
    EXPECT_EQ (out[0].input, 0);
    EXPECT_EQ (out[0].value, 0.0f);

    // Positions 0.91875, 0.8375, 0.75625 within the intervals ending at inputs 1, 2, 3.
    EXPECT_EQ (out[1].input, 1);
    EXPECT_FLOAT_EQ (out[1].value, 0.91875f);
    EXPECT_EQ (out[2].input, 2);
    EXPECT_FLOAT_EQ (out[2].value, 1.0f + 0.8375f);
    EXPECT_EQ (out[3].input, 3);
    EXPECT_FLOAT_EQ (out[3].value, 2.0f + 0.75625f);

    // The 160th output's time adds up to 147.00000000000006: input 147 produces it at position 1.
    EXPECT_EQ (out[160].input, 147);
    EXPECT_EQ (out[160].value, 147.0f);

    // And input 148 then starts the next cycle afresh: position 0.91875 again.
    const auto more = feedRamp (44100.0, 149);
    ASSERT_EQ (more.size(), 162u);
    EXPECT_EQ (more[161].input, 148);
    EXPECT_FLOAT_EQ (more[161].value, 147.91875f);
}

TEST (SendResampler, At32000The33rdOutputComesFromInput22)
{
    const auto out = feedRamp (32000.0, 23);

    ASSERT_EQ (out.size(), 34u);
    EXPECT_EQ (out[33].input, 22);
    EXPECT_EQ (out[33].value, 22.0f);
}

TEST (SendResampler, At96kOnlyEvenInputsComeOutWhole)
{
    const auto out = feedRamp (96000.0, 21);

    ASSERT_EQ (out.size(), 11u);
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ (out[i].input, static_cast<int> (2 * i));
        EXPECT_EQ (out[i].value, static_cast<float> (2 * i));
    }
}

namespace
{
struct FixedGain
{
    float value;
    float getNextValue() noexcept { return value; }
};
} // namespace

TEST (SendPath, MixesTheFirstNChannelsToMonoThenAppliesTheGain)
{
    struct Case
    {
        const char* what;
        std::vector<float> channelValues; // one value per channel, held for the block
        int n;
        float gain;
        float expected;
    };
    const Case cases[] = {
        { "opposite stereo cancels", { 0.5f, -0.5f }, 2, 1.0f, 0.0f },
        { "equal stereo keeps its level", { 0.5f, 0.5f }, 2, 0.25f, 0.125f },
        { "mono", { -0.8f }, 1, 2.0f, -1.6f },
        { "channels beyond n are left out", { 0.2f, 0.4f, 100.0f }, 2, 1.0f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        constexpr int numSamples = 8;
        std::vector<std::vector<float>> data;
        std::vector<const float*> channels;
        for (auto v : c.channelValues)
            data.emplace_back (numSamples, v);
        for (auto& d : data)
            channels.push_back (d.data());

        ResamplerState s (48000.0);
        FixedGain gain { c.gain };
        std::vector<float> out;
        sendPath::run (s, channels.data(), c.n, numSamples, gain, [&] (float y) { out.push_back (y); });

        EXPECT_EQ (out, std::vector<float> (numSamples, c.expected));
    }
}
