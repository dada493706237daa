#include "StateFile.h"

#include <limits>

namespace host
{
juce::String saveStateToFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    bytes = state.getSize();
    // An empty state is still written: restoring it is the plug-in's business, and a test can
    // see that the plug-in had nothing to say.
    if (! file.replaceWithData (state.getData(), state.getSize()))
        return "cannot write " + file.getFullPathName();
    return {};
}

juce::String loadStateFromFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes)
{
    if (! file.existsAsFile())
        return file.getFullPathName() + " does not exist";

    juce::MemoryBlock state;
    if (! file.loadFileAsData (state))
        return "cannot read " + file.getFullPathName();
    if (state.getSize() > (size_t) std::numeric_limits<int>::max())
        return file.getFullPathName() + " is too large for a plug-in state";

    bytes = state.getSize();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return {};
}
} // namespace host
