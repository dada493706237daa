#pragma once

#include "HostOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace host
{
// The plug-in's output, written block by block to a WAV file as it is produced, so that what
// ran before a failure is still on disk.
class WavOutputFile
{
public:
    ~WavOutputFile();

    // Replaces any existing file. Returns an empty text on success, otherwise what went wrong.
    juce::String open (const juce::File& file, double sampleRate, int numChannels, OutputSampleFormat format);

    // Writes channels 0 .. numChannels - 1 (as opened) of the first numSamples samples.
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    // Finishes the header; afterwards nothing more is written.
    void close();

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int channels = 0;
};
} // namespace host
