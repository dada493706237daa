#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's state as a host keeps it in a project, kept here in a file of its own: the
// bytes that the framework's hosting returns, unchanged. Message thread only.
namespace host
{
// Both return an empty text on success, otherwise what went wrong; bytes receives the size.
juce::String saveStateToFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes);
juce::String loadStateFromFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes);
} // namespace host
