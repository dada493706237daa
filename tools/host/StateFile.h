#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's state as a host keeps it in a project, kept here in a file of its own: the
// bytes that the framework's hosting returns, unchanged. Message thread only.
namespace host
{
// Both return an empty text on success, otherwise what went wrong; bytes receives the size.
juce::String saveStateToFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes);
juce::String loadStateFromFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes);

// The plug-in's own component state: the bytes that the plug-in's component writes and reads
// (IComponent::getState and setState), as any VST 3 host keeps them, which the framework's
// hosting carries inside a document of its own. These take the bytes out of that document and
// put them into one, so that a test can hand the plug-in whatever a project file may hold.
juce::MemoryBlock componentStateOf (juce::AudioProcessor& processor);
void restoreComponentState (juce::AudioProcessor& processor, const juce::MemoryBlock& componentState);

// As above, through a file that holds just the component's bytes.
juce::String saveComponentStateToFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes);
juce::String loadComponentStateFromFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes);
} // namespace host
