#include "PluginLoader.h"

namespace host
{
juce::String PluginLoader::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    instance.reset();
    if (! bundle.isDirectory())
        return bundle.getFullPathName() + " is not a .vst3 bundle folder";

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
        return "no audio module found in " + bundle.getFullPathName();

    // A bundle may hold several audio modules; ours hold one, and the first is the one a user
    // would pick from a host's list.
    description = *types.getFirst();

    juce::String error;
    instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return "cannot create " + description.name + (error.isNotEmpty() ? ": " + error : juce::String());
    return {};
}
} // namespace host
