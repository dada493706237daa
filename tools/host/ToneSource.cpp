#include "ToneSource.h"

#include <cmath>

namespace host
{
ToneSource::ToneSource (double frequencyHz, double levelDbfs, double sampleRate)
    : radiansPerSample (juce::MathConstants<double>::twoPi * frequencyHz / sampleRate),
      peak ((float) std::pow (10.0, levelDbfs / 20.0))
{
}

float ToneSource::sampleAt (int64_t index) const noexcept
{
    // Taking the phase modulo one period keeps sin's argument small, where it is most
    // precise, even hours into a run.
    const double phase = std::fmod (radiansPerSample * (double) index, juce::MathConstants<double>::twoPi);
    return peak * (float) std::sin (phase);
}

void ToneSource::render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (numChannels <= 0)
    {
        position += numSamples;
        return;
    }

    auto* first = buffer.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
        first[i] = sampleAt (position + i);
    for (int c = 1; c < numChannels; ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, numSamples);
    position += numSamples;
}
} // namespace host
