#pragma once

#include "sendpath/SendResampler.h"

// The sending build's per-sample work for one block: mix the first n input channels to mono,
// apply the smoothed gain and feed the resampler, whose 48 kHz samples go to output.
// Gain is anything with getNextValue() (juce::SmoothedValue in the processor).
namespace sendPath
{
template <typename State, typename Gain, typename Output>
void run (State& s, const float* const* channels, int n, int numSamples, Gain& gain, Output&& output)
{
    const auto count = static_cast<float> (n);

    for (int j = 0; j < numSamples; ++j)
    {
        float sum = 0.0f;

        for (int ch = 0; ch < n; ++ch)
            sum += channels[ch][j];

        const float g = gain.getNextValue();
        const float m = (sum / count) * g;
        sendResampler::feed (s, m, output);
    }
}
} // namespace sendPath
