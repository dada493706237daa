#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{
// Loads the audio module of a .vst3 bundle through the framework's VST 3 hosting. Message
// thread only. Loading runs the plug-in's constructor, and with it whatever the plug-in starts
// there, so the caller must already have checked where the process runs.
class PluginLoader
{
public:
    // Returns an empty text on success, otherwise what went wrong.
    juce::String load (const juce::File& bundle, double sampleRate, int blockSize);

    const juce::PluginDescription& getDescription() const noexcept { return description; }
    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }

    // Destroys the instance; the module stays loaded until the loader goes.
    void unload() { instance.reset(); }

private:
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace host
