#include "ModuleFactory.h"
#include "PluginLoader.h"

// JUCE 7's VST 3 hosting on Windows loads a module by its DLL file, not by its bundle folder:
// the loader hands it the file inside Contents/x86_64-win, as a Windows host finds it there.
namespace host
{
juce::String PluginLoader::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    instance.reset();
    const auto binary = findModuleBinary (bundle);
    if (binary == juce::File())
        return bundle.getFullPathName() + " is not a .vst3 bundle folder or module";

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, binary.getFullPathName());
    if (types.isEmpty())
        return "no audio module found in " + binary.getFullPathName();

    // Ours hold one audio module, and the first is the one a user would pick from a host's list.
    description = *types.getFirst();

    juce::String error;
    instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return "cannot create " + description.name + (error.isNotEmpty() ? ": " + error : juce::String());
    return {};
}
} // namespace host
