/*
 * Moves a plug-in's state between an AudioProcessor and a file, in one of two forms. The first is
 * the framework's whole hosting blob from getStateInformation. The second is only the component
 * bytes, found Base64-encoded in the IComponent child of that blob's XML. Both forms share
 * writeFile and readFile, which report failures as text and set the byte count. The component form
 * wraps its bytes in a fresh hosting document before calling setStateInformation.
 */
#include "StateFile.h"

#include <limits>

namespace host
{
namespace
{
// The framework's hosting document and the child that holds the component's bytes.
const char* const hostingRoot = "VST3PluginState";
const char* const componentChild = "IComponent";

juce::String writeFile (const juce::MemoryBlock& state, const juce::File& file, size_t& bytes)
{
    // bytes is set before writing, so the caller learns the size even when the write fails.
    bytes = state.getSize();
    // An empty state is still written: restoring it is the plug-in's business, and a test can
    // see that the plug-in had nothing to say.
    if (! file.replaceWithData (state.getData(), state.getSize()))
        return "cannot write " + file.getFullPathName();
    return {};
}

juce::String readFile (const juce::File& file, juce::MemoryBlock& state, size_t& bytes)
{
    if (! file.existsAsFile())
        return file.getFullPathName() + " does not exist";
    if (! file.loadFileAsData (state))
        return "cannot read " + file.getFullPathName();
    // The size is capped at int's maximum because setStateInformation takes an int length. On this
    // failure and the earlier ones, bytes is left untouched.
    if (state.getSize() > (size_t) std::numeric_limits<int>::max())
        return file.getFullPathName() + " is too large for a plug-in state";
    bytes = state.getSize();
    return {};
}
} // namespace

juce::String saveStateToFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return writeFile (state, file, bytes);
}

juce::String loadStateFromFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes)
{
    juce::MemoryBlock state;
    if (auto error = readFile (file, state, bytes); error.isNotEmpty())
        return error;
    // Only file errors are reported; setStateInformation gives no result back.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return {};
}

juce::MemoryBlock componentStateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock hosting, component;
    processor.getStateInformation (hosting);

    // A blob that is not the framework's XML, or that lacks the child, yields an empty block, the
    // same as an empty component state.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hosting.getData(), (int) hosting.getSize()))
        if (const auto* child = xml->getChildByName (componentChild))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

void restoreComponentState (juce::AudioProcessor& processor, const juce::MemoryBlock& componentState)
{
    // Only the IComponent child is written into the new document.
    juce::XmlElement xml (hostingRoot);
    xml.createNewChildElement (componentChild)->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock hosting;
    juce::AudioProcessor::copyXmlToBinary (xml, hosting);
    processor.setStateInformation (hosting.getData(), (int) hosting.getSize());
}

juce::String saveComponentStateToFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes)
{
    return writeFile (componentStateOf (processor), file, bytes);
}

juce::String loadComponentStateFromFile (juce::AudioProcessor& processor, const juce::File& file, size_t& bytes)
{
    juce::MemoryBlock state;
    if (auto error = readFile (file, state, bytes); error.isNotEmpty())
        return error;
    // The bytes read are passed on as they are, with no check of their content.
    restoreComponentState (processor, state);
    return {};
}
} // namespace host
