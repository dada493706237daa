#pragma once

#include "InputSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace host
{
// A WAV file played from its start, at the host's rate: a file at another rate is resampled
// when it is loaded. Input channel c takes file channel c, or the file's last channel when the
// file has fewer (a mono file feeds every channel). After the file's end the input is silent.
class WavFileSource final : public InputSource
{
public:
    // Reads the whole file; returns an empty text on success, otherwise what went wrong.
    juce::String load (const juce::File& file, double sampleRate);

    void render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) override;

    int getNumChannels() const noexcept { return audio.getNumChannels(); }
    int getLengthInSamples() const noexcept { return audio.getNumSamples(); }
    double getFileSampleRate() const noexcept { return fileRate; }

private:
    juce::AudioBuffer<float> audio;
    double fileRate = 0.0;
    int position = 0;
};
} // namespace host
