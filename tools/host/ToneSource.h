#pragma once

#include "InputSource.h"

#include <cstdint>

namespace host
{
// A sine of the given frequency and peak level (dBFS), the same on every channel, starting at
// phase 0. Sample n is computed from n itself, so a long run does not drift in phase and two
// runs produce the same samples.
class ToneSource final : public InputSource
{
public:
    ToneSource (double frequencyHz, double levelDbfs, double sampleRate);

    void render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) override;

    float sampleAt (int64_t index) const noexcept;
    float amplitude() const noexcept { return peak; }

private:
    double radiansPerSample;
    float peak;
    int64_t position = 0;
};
} // namespace host
