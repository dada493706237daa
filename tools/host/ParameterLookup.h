#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Finding a hosted plug-in's parameter from what a user types on the command line.
namespace host
{
// The VST 3 parameter id that a plug-in built with JUCE derives from its own textual parameter
// id (a 31-bit hash), so that "--set gain=-6" finds the parameter that the plug-in calls "gain".
juce::uint32 pluginParameterIdFor (const juce::String& textualId);

// The parameter's id as the host knows it: the VST 3 id in decimal, or the index for a
// parameter that has no id.
juce::String hostedParameterId (const juce::AudioProcessorParameter& parameter);

// Which parameter a key names, tried in this order over all parameters: the hosted id itself,
// the parameter's name (letter case ignored), then the plug-in's own textual id.
enum class KeyMatch
{
    none,
    hostedId,
    name,
    textualId
};
KeyMatch matchParameterKey (const juce::String& key, const juce::String& hostedId, const juce::String& name);

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& key);
} // namespace host
