/*
 * Maps a user's key to a parameter by comparing it with each parameter's hosted id, its name and
 * the hash of a textual id. A better kind of match anywhere in the list wins over a weaker kind
 * earlier in the list.
 */
#include "ParameterLookup.h"

namespace host
{
juce::uint32 pluginParameterIdFor (const juce::String& textualId)
{
    // Masking the top bit keeps the value within 0 .. 2^31 - 1, so its decimal text can equal a
    // hosted id.
    return (juce::uint32) textualId.hashCode() & 0x7fffffffu;
}

juce::String hostedParameterId (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    return juce::String (parameter.getParameterIndex());
}

KeyMatch matchParameterKey (const juce::String& key, const juce::String& hostedId, const juce::String& name)
{
    // An empty key never matches, not even a parameter with an empty name.
    if (key.isEmpty())
        return KeyMatch::none;
    if (key == hostedId)
        return KeyMatch::hostedId;
    if (key.equalsIgnoreCase (name))
        return KeyMatch::name;
    if (hostedId == juce::String (pluginParameterIdFor (key)))
        return KeyMatch::textualId;
    return KeyMatch::none;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& key)
{
    // The outer loop runs over match kinds. A parameter whose hosted id is "3" therefore wins over
    // an earlier parameter named "3".
    for (const auto wanted : { KeyMatch::hostedId, KeyMatch::name, KeyMatch::textualId })
        for (auto* p : processor.getParameters())
            if (matchParameterKey (key, hostedParameterId (*p), p->getName (1024)) == wanted)
                return p;
    return nullptr;
}
} // namespace host
