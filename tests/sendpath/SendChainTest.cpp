#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "ResamplerState.h"
#include "sendpath/SendBlockWriter.h"
#include "sendpath/SendPath.h"
#include "sendpath/TxQueue.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The send chain without a processor: host-rate stereo blocks through the mix, gain and
// resampler into 16-bit blocks on a queue, which is emptied as a network thread would.
struct SendChain
{
    explicit SendChain (double hostRate) : state (hostRate)
    {
        gain.reset (hostRate, 0.02);
    }

    void process (const float* const* channels, int n, int numSamples, uint32_t nowMs)
    {
        sendPath::run (state, channels, n, numSamples, gain, [&] (float y) {
            sendBlockWriter::append (frame, framePos, y, nowMs, [&] (const int16_t* pcm, uint32_t t) {
                if (! queue->push (pcm, t))
                    ++dropped;
            });
        });

        TxBlock block;
        while (queue->take (block))
            received.insert (received.end(), block.pcm, block.pcm + TxBlock::samples);
    }

    ResamplerState state;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    int16_t frame[TxBlock::samples] {};
    uint64_t framePos = 0;
    std::unique_ptr<TxQueue> queue = std::make_unique<TxQueue>();
    std::vector<int16_t> received;
    int dropped = 0;
};
} // namespace

TEST (SendChain, A44100HzToneArrivesAt48kWithItsFrequencyAndLevel)
{
    constexpr double hostRate = 44100.0;
    constexpr double toneHz = 1000.0;
    constexpr int blockSize = 512;
    constexpr int hostSamples = 172 * blockSize; // about two seconds

    SendChain chain (hostRate);
    chain.gain.setCurrentAndTargetValue (0.5f);

    std::vector<float> left (blockSize), right (blockSize);
    const float* channels[] = { left.data(), right.data() };

    for (int start = 0; start < hostSamples; start += blockSize)
    {
        for (int j = 0; j < blockSize; ++j)
        {
            const auto t = (start + j) / hostRate;
            left[(size_t) j] = right[(size_t) j] = static_cast<float> (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * t));
        }
        chain.process (channels, 2, blockSize, 1);
    }

    EXPECT_EQ (chain.dropped, 0);

    // The same duration at 48 kHz, less the partly filled last block.
    const auto produced = 1 + static_cast<size_t> ((hostSamples - 1) / (hostRate / 48000.0) + 1e-9);
    EXPECT_EQ (chain.received.size(), produced / TxBlock::samples * TxBlock::samples);

    // One full second at 48 kHz: 1000 rising zero crossings, peaks at 0.8 x 0.5 of full scale.
    int crossings = 0;
    int peak = 0;
    for (size_t i = 1; i <= 48000; ++i)
    {
        if (chain.received[i - 1] < 0 && chain.received[i] >= 0)
            ++crossings;
        peak = std::max (peak, std::abs (static_cast<int> (chain.received[i])));
    }
    EXPECT_NEAR (crossings, 1000, 1);
    EXPECT_NEAR (peak, 0.4 * 32768.0, 0.4 * 32768.0 * 0.005);
}

TEST (SendChain, NonFiniteAndHugeInputsComeOutAsSilenceOrClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // At 48 kHz every output is still interpolated from the previous input, so a non-finite
    // input also spoils the output after it, and a huge one cancels it out; all of those
    // leave the writer as 0 or a clamped full scale, never as garbage.
    SendChain chain (48000.0);
    chain.gain.setCurrentAndTargetValue (1.0f);
    std::vector<float> mono (TxBlock::samples, 0.25f);
    mono[1] = nan;
    mono[3] = inf;
    mono[5] = -inf;
    mono[7] = 1.0e38f;
    mono[9] = -1.0e38f;
    const float* channels[] = { mono.data() };

    chain.process (channels, 1, TxBlock::samples, 1);

    ASSERT_EQ (chain.received.size(), static_cast<size_t> (TxBlock::samples));
    EXPECT_EQ (std::vector<int16_t> (chain.received.begin(), chain.received.begin() + 12),
               (std::vector<int16_t> { 8192, 0, 0, 0, 0, 0, 0, 32767, 0, -32768, 0, 8192 }));
    EXPECT_EQ (std::vector<int16_t> (chain.received.begin() + 11, chain.received.end()),
               std::vector<int16_t> (TxBlock::samples - 11, 8192));

    // A huge finite sample whose 16-bit scaling overflows clamps as well.
    SendChain loud (48000.0);
    loud.gain.setCurrentAndTargetValue (1.0e36f);
    std::vector<float> big (TxBlock::samples, 100.0f);
    const float* bigChannels[] = { big.data() };
    loud.process (bigChannels, 1, TxBlock::samples, 1);
    ASSERT_EQ (loud.received.size(), static_cast<size_t> (TxBlock::samples));
    EXPECT_EQ (loud.received[0], 32767);

    // At 44.1 kHz a non-finite input spoils only the outputs interpolated from it.
    SendChain resampled (44100.0);
    resampled.gain.setCurrentAndTargetValue (1.0f);
    std::vector<float> withNan (2000, 0.25f);
    withNan[100] = nan;
    const float* one[] = { withNan.data() };
    resampled.process (one, 1, 2000, 1);

    ASSERT_EQ (resampled.received.size(), 3u * TxBlock::samples);
    int zeros = 0;
    for (auto s : resampled.received)
    {
        EXPECT_TRUE (s == 8192 || s == 0) << s;
        zeros += s == 0 ? 1 : 0;
    }
    EXPECT_GE (zeros, 1);
    EXPECT_LE (zeros, 3);
}
