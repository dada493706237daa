#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Audio that the host feeds into the plug-in's input channels, block after block.
namespace host
{
class InputSource
{
public:
    virtual ~InputSource() = default;

    // Writes the next numSamples samples into channels 0 .. numChannels - 1 of buffer, from
    // sample 0 on.
    virtual void render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) = 0;
};

class SilenceSource final : public InputSource
{
public:
    void render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) override
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.clear (c, 0, numSamples);
    }
};
} // namespace host
