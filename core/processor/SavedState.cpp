// The plug-in's saved state: the parameter tree as XML with the device choice as the root's
// "device" attribute, in the framework's binary XML container. Both builds read each other's.

#include "processor/BridgeProcessor.h"


#include "input/SavedStateCheck.h"

#include <functional>

namespace
{
const juce::Identifier deviceProperty ("device");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// The plain value a parameter holds now, snapped as the parameter itself snaps.
float valueInEffect (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

void BridgeProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto st = parameters.copyState();

    // Overwrites whatever "device" the tree carries over from an earlier restore.
    st.setProperty (deviceProperty, transport.messageSide().getDeviceName(), nullptr);

    if (auto xml = st.createXml())
        copyXmlToBinary (*xml, destData);
}

juce::ValueTree BridgeProcessor::restorableTree (const juce::ValueTree& stored) const
{
    // Our own root type (a root in other letter case is accepted, but the parameter tree would
    // adopt its spelling and every later save would write it), the root's attributes, and one
    // PARAM child per parameter in layout order. A parameter takes the value of the first PARAM
    // with its id when that is a finite number; otherwise it keeps the value it has. Children of
    // any other kind are left behind: the parameter tree would match them by id alone.
    juce::ValueTree tree (parameters.state.getType());
    tree.copyPropertiesFrom (stored, nullptr);

    for (auto* p : getParameters())
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p);

        if (parameter == nullptr)
            continue;

        auto value = valueInEffect (*parameter);

        for (const auto& child : stored)
        {
            if (child.hasType (parameterType) && child[idProperty].toString() == parameter->paramID)
            {
                if (const auto restored = untrusted::finiteParameterValue (child[valueProperty]))
                    value = *restored;
                break;
            }
        }

        tree.appendChild (juce::ValueTree (parameterType, { { idProperty, parameter->paramID },
                                                            { valueProperty, value } }),
                          nullptr);
    }

    return tree;
}

void BridgeProcessor::settleRestoredParameters()
{
    // The parameter tree leaves a parameter alone when the restored plain value equals its own,
    // even if the host had set it to a value in between (a switch at 0.3): every parameter is put
    // exactly on its legal value. The tree then holds what is in effect, so the next save writes
    // that rather than the text that was restored.
    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr)
            continue;

        auto child = parameters.state.getChildWithProperty (idProperty, parameter->paramID);
        const auto restored = static_cast<float> (child[valueProperty]);
        const auto target = parameter->convertTo0to1 (
            parameter->convertFrom0to1 (parameter->convertTo0to1 (restored)));

        // Exact on purpose: any difference from the legal value is to be mended.
        if (! std::equal_to<float>() (parameter->getValue(), target))
            parameter->setValueNotifyingHost (target);

        child.setProperty (valueProperty, valueInEffect (*parameter), nullptr);
    }
}

void BridgeProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Refused before parsing: short blobs, a wrong magic, a length field of 0 or above 2^31 - 1,
    // text that is oversized or not UTF-8, and markup that no state of ours holds and the
    // framework's parser mishandles. A length beyond the blob reads only the bytes present.
    if (untrusted::checkStateBlob (data, sizeInBytes) != untrusted::StateBlobVerdict::accepted)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // The root tag in any letter case (compared directly: the framework's own case-blind
    // comparison asserts on a match in another case).
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString())
        || ! untrusted::hasStateShape (*xml))
        return;

    const auto stored = juce::ValueTree::fromXml (*xml);

    if (! stored.isValid())
        return;

    // Device first, then the parameters, then (receiving build) the decision they imply.
    transport.messageSide().setDevice (stored.getProperty (deviceProperty).toString());
    parameters.replaceState (restorableTree (stored));
    settleRestoredParameters();

    if (! isSendBuild())
    {
        const bool allow = enabledParam->load (std::memory_order_relaxed) > 0.5f
                        && ! offline.load (std::memory_order_seq_cst);
        transport.messageSide().setActive (allow);
    }
}
