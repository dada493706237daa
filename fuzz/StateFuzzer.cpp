// A saved state from a damaged or hostile project: setStateInformation with any blob, then
// getStateInformation. Whatever was restored, the processor saves a state of its own shape with
// legal parameter values, and restoring that save saves it again unchanged. A blob that the
// checks refuse leaves the processor as it was. Compiled once; each direction's target adds the
// one-line file that names its direction (StateTargetReturn.cpp, StateTargetSend.cpp).
//
// The processor's transport broadcasts from construction on, so the target refuses to start
// unless the network is cut off.

#include "formats/StateInput.h"
#include "support/NetworkCutOff.h"
#include "support/EntryPoints.h"
#include "support/Require.h"
#include "support/StateTarget.h"

#include "input/SavedStateCheck.h"
#include "processor/BridgeProcessor.h"
#include "Probes.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
const char* targetName() noexcept { return stateTarget::isSend ? "fuzz_state_send" : "fuzz_state_return"; }

struct Harness
{
    juce::ScopedJuceInitialiser_GUI framework; // first in, last out
    BridgeProcessor processor { stateTarget::isSend };
    juce::MemoryBlock freshSave;
};

std::unique_ptr<Harness> harness;

juce::MemoryBlock save (BridgeProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (BridgeProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

bool isDeviceChoice (const juce::String& name)
{
    return name.isEmpty() || Transport::deviceChoiceFor (name) == name;
}

// A save is a state this processor writes: accepted by its own checks, our root with the device
// choice and one PARAM per parameter, in layout order, each with a finite value.
void checkSave (const juce::MemoryBlock& saved, BridgeProcessor& processor)
{
    FUZZ_REQUIRE (untrusted::checkStateBlob (saved.getData(), static_cast<int> (saved.getSize()))
                  == untrusted::StateBlobVerdict::accepted);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    FUZZ_REQUIRE (xml != nullptr);
    FUZZ_REQUIRE (xml->hasTagName ("Farrow"));
    FUZZ_REQUIRE (untrusted::hasStateShape (*xml));
    FUZZ_REQUIRE (isDeviceChoice (xml->getStringAttribute ("device")));

    const auto& parameters = processor.getParameters();
    FUZZ_REQUIRE (xml->getNumChildElements() == parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]);
        const auto* child = xml->getChildElement (i);
        FUZZ_REQUIRE (parameter != nullptr && child != nullptr);
        FUZZ_REQUIRE (child->hasTagName ("PARAM"));
        FUZZ_REQUIRE (child->getStringAttribute ("id") == parameter->paramID);
        FUZZ_REQUIRE (untrusted::finiteParameterValue (child->getStringAttribute ("value")).has_value());
    }
}

// The parameters hold legal values, and the receiving build's network switch follows "enabled".
void checkProcessor (BridgeProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p);
        FUZZ_REQUIRE (parameter != nullptr);

        const auto normalised = parameter->getValue();
        FUZZ_REQUIRE (normalised >= 0.0f && normalised <= 1.0f); // NaN fails too

        const auto plain = parameter->convertFrom0to1 (normalised);
        const auto& range = parameter->getNormalisableRange();
        FUZZ_REQUIRE (plain >= range.start && plain <= range.end);
    }

    FUZZ_REQUIRE (isDeviceChoice (processor.transport.messageSide().getDeviceName()));

    // Both values were stored on this thread (the restore runs here); the loads use the default
    // sequentially consistent order.
    if (! stateTarget::isSend)
    {
        const bool enabled = processor.enabledParam->load() > 0.5f;
        FUZZ_REQUIRE (TransportProbe::network (processor.transport).active.load() == enabled);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::requireNetworkCutOff (targetName());

    harness = std::make_unique<Harness>();
    // The framework's own statics come into being with the processor, so they die before a
    // static made earlier would: the processor goes first, from a handler registered after them.
    std::atexit ([] { harness.reset(); });
    harness->freshSave = save (harness->processor);
    checkSave (harness->freshSave, harness->processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = harness->processor;
    const auto blob = stateInput::decode (data, size);

    // Every input starts from the state of a fresh processor, which a restore brings back.
    restore (processor, harness->freshSave);
    FUZZ_REQUIRE (save (processor) == harness->freshSave);

    processor.setStateInformation (blob.data(), static_cast<int> (blob.size()));
    checkProcessor (processor);

    const auto first = save (processor);
    checkSave (first, processor);

    if (untrusted::checkStateBlob (blob.data(), static_cast<int> (blob.size())) != untrusted::StateBlobVerdict::accepted)
        FUZZ_REQUIRE (first == harness->freshSave);

    // What was saved loads and saves the same.
    restore (processor, first);
    checkProcessor (processor);
    FUZZ_REQUIRE (save (processor) == first);
    return 0;
}
