// The plug-in's saved state: the parameter tree as XML with the device choice as the root's
// "device" attribute, in the framework's binary XML container. Both builds read each other's.

#include "BridgeProcessor.h"

#include "BuildDirection.h"

namespace
{
const juce::Identifier deviceProperty ("device");
}

void BridgeProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto st = parameters.copyState();

    // Overwrites whatever "device" the tree carries over from an earlier restore.
    st.setProperty (deviceProperty, transport.getDeviceName(), nullptr);

    if (auto xml = st.createXml())
        copyXmlToBinary (*xml, destData);
}

void BridgeProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Rejects short blobs, a wrong magic, a length field of 0 or above 2^31 - 1, and text that
    // does not parse; a length beyond the blob reads only the bytes present.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    // A root in other letter case is accepted, but the parameter tree would adopt its spelling
    // and every later save would write it: keep our own root type instead.
    if (tree.getType() != parameters.state.getType())
    {
        juce::ValueTree renamed (parameters.state.getType());
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }

    // Device first, then the parameters, then (receiving build) the decision they imply.
    transport.setDevice (tree.getProperty (deviceProperty).toString());
    parameters.replaceState (tree);

    if constexpr (! buildDirection::isSend)
    {
        const bool allow = enabledParam->load (std::memory_order_relaxed) > 0.5f
                        && ! offline.load (std::memory_order_seq_cst);
        transport.active.store (allow, std::memory_order_relaxed);
    }
}
