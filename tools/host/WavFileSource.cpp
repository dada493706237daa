/*
 * Loads a WAV file into memory at the host's rate and plays it out block by block. load decodes
 * every channel into one buffer, resamples it with a Lagrange interpolator when the rates differ,
 * and resets the play position. render copies from that position onward and pads with silence.
 * Calling load again restarts playback from the first sample.
 */
#include "WavFileSource.h"

#include <cmath>
#include <limits>

namespace host
{
juce::String WavFileSource::load (const juce::File& file, double sampleRate)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return "cannot open " + file.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return file.getFullPathName() + " is not a WAV file that can be read";

    if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
        return file.getFullPathName() + " has no channels or no sample rate";
    // Half the int range is the limit, so the sample count fits the int the buffer and the
    // interpolator take.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return file.getFullPathName() + " is too long";

    const int channels = (int) reader->numChannels;
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> original (channels, length);
    if (length > 0 && ! reader->read (&original, 0, length, 0, true, true))
        return "cannot read the samples of " + file.getFullPathName();

    fileRate = reader->sampleRate;
    position = 0;

    // Rates within a millionth of a hertz count as equal, and an empty file has nothing to
    // resample, so the decoded buffer is kept as it is.
    if (std::abs (fileRate - sampleRate) < 1.0e-6 || length == 0)
    {
        audio = std::move (original);
        return {};
    }

    const double ratio = fileRate / sampleRate; // input samples per output sample
    // Example: a 96000 Hz file of 1000 samples loaded for 48000 Hz gives ratio 2 and 500 output
    // samples.
    const int outLength = (int) std::floor ((double) length / ratio);
    audio.setSize (channels, outLength);
    // The interpolator answers a whole number of input samples late (two); feeding it those
    // first (at ratio 1, which only fills its history) lines the output up with the file's own
    // timing.
    constexpr int lead = (int) juce::LagrangeInterpolator::getBaseLatency();
    static_assert (lead > 0 && lead < 8, "the interpolator's delay is no longer what this expects");
    // A file no longer than the delay gets no priming.
    const int skip = length > lead ? lead : 0;
    for (int c = 0; c < channels; ++c)
    {
        juce::LagrangeInterpolator interpolator;
        float discarded[lead];
        if (skip > 0)
            interpolator.process (1.0, original.getReadPointer (c), discarded, skip);
        interpolator.process (ratio, original.getReadPointer (c, skip), audio.getWritePointer (c),
                              outLength, length - skip, 0);
    }
    return {};
}

void WavFileSource::render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // Example: with 100 samples left and a block of 256, available is 100 and the other 156
    // samples are zeroed. Past the end, available is 0 and the whole block is silence.
    const int available = juce::jlimit (0, numSamples, audio.getNumSamples() - position);
    for (int c = 0; c < numChannels; ++c)
    {
        if (available > 0)
            buffer.copyFrom (c, 0, audio, juce::jmin (c, audio.getNumChannels() - 1), position, available);
        if (available < numSamples)
            buffer.clear (c, available, numSamples - available);
    }
    // Only what was copied advances position, so it stops at the buffer's end.
    position += available;
}
} // namespace host
