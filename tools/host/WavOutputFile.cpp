/*
 * Streams the plug-in's output to a WAV file. open creates the file and a WAV writer at the chosen
 * bit depth, write appends blocks through that writer, and close or the destructor drops it.
 * Between a close and the next open, write returns false.
 */
#include "WavOutputFile.h"

namespace host
{
WavOutputFile::~WavOutputFile()
{
    close();
}

juce::String WavOutputFile::open (const juce::File& file, double sampleRate, int numChannels,
                                  OutputSampleFormat format)
{
    // Any writer already open is dropped before its file could be replaced.
    close();
    if (numChannels < 1)
        return "the plug-in has no output channels to write";

    if (file.exists() && ! file.deleteFile())
        return "cannot replace " + file.getFullPathName();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return "cannot create " + file.getFullPathName();

    // A 32-bit WAV is written as IEEE float, so the plug-in's samples reach the file unchanged.
    const int bits = format == OutputSampleFormat::float32 ? 32 : 24;
    auto* rawStream = stream.release();
    writer.reset (juce::WavAudioFormat().createWriterFor (rawStream, sampleRate, (unsigned int) numChannels,
                                                          bits, {}, 0));
    if (writer == nullptr)
    {
        delete rawStream; // the format takes the stream only when it succeeds
        return "cannot write a WAV file in that format to " + file.getFullPathName();
    }

    channels = numChannels;
    return {};
}

bool WavOutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr)
        return false;
    // The buffer needs at least as many channels as open was given; channels beyond that are
    // ignored.
    return writer->writeFromFloatArrays (buffer.getArrayOfReadPointers(), channels, numSamples);
}

void WavOutputFile::close()
{
    writer.reset();
    channels = 0;
}
} // namespace host
