/*
 * Builds the key=value lines of the describe output, one printLine call per record, with free text
 * passed through quoted. probeLayouts combines layoutCandidates and mainLayout to ask
 * checkBusesLayoutSupported about each candidate, and printLayouts then sorts each verdict into
 * one of two kinds. printParameters serves both the description and the report after a run; the
 * two differ only in the leading word and an optional trailing tag.
 */
#include "PluginReport.h"

#include "ConsoleOutput.h"
#include "ParameterLookup.h"

#include <cmath>

namespace host
{
namespace
{
juce::String flag (bool b)
{
    // Flags print as 1 or 0, so a reader of the lines can take them as numbers.
    return b ? "1" : "0";
}

juce::String valueText (float normalised)
{
    // Normalised values always carry six decimal places, so lines from different runs compare as
    // text.
    return juce::String (normalised, 6);
}
} // namespace

std::vector<LayoutCandidate> layoutCandidates()
{
    using Set = juce::AudioChannelSet;
    // This order is the order in which the layout lines are printed.
    return {
        { Set::mono(), Set::mono() },
        { Set::stereo(), Set::stereo() },
        { Set::mono(), Set::stereo() },
        { Set::stereo(), Set::mono() },
        { Set::disabled(), Set::mono() },
        { Set::disabled(), Set::stereo() },
        { Set::mono(), Set::disabled() },
        { Set::stereo(), Set::disabled() },
        { Set::quadraphonic(), Set::quadraphonic() },
        { Set::create5point1(), Set::create5point1() },
    };
}

juce::String layoutName (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "disabled";
    if (set == juce::AudioChannelSet::mono())
        return "mono";
    if (set == juce::AudioChannelSet::stereo())
        return "stereo";
    if (set == juce::AudioChannelSet::quadraphonic())
        return "quad";
    if (set == juce::AudioChannelSet::create5point1())
        return "5.1";
    // Any set other than the four named ones falls back to the framework's own description.
    return set.getDescription();
}

juce::AudioProcessor::BusesLayout mainLayout (const juce::AudioProcessor& processor,
                                              const juce::AudioChannelSet& input,
                                              const juce::AudioChannelSet& output)
{
    // Starting from the current layout leaves every bus other than the main ones unchanged. When a
    // direction has no bus, its candidate channel set is simply not placed.
    auto layout = processor.getBusesLayout();
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = input;
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = output;
    return layout;
}

std::vector<LayoutVerdict> probeLayouts (juce::AudioProcessor& processor)
{
    std::vector<LayoutVerdict> verdicts;
    const bool hasInput = processor.getBusCount (true) > 0;
    const bool hasOutput = processor.getBusCount (false) > 0;

    for (const auto& candidate : layoutCandidates())
    {
        // For example, a plug-in with no input bus is asked only about candidates whose input is
        // disabled: disabled to mono and disabled to stereo.
        if ((! hasInput && ! candidate.input.isDisabled()) || (! hasOutput && ! candidate.output.isDisabled()))
            continue;
        const auto layout = mainLayout (processor, candidate.input, candidate.output);
        verdicts.push_back ({ candidate, processor.checkBusesLayoutSupported (layout) });
    }
    return verdicts;
}

void printFactory (const FactoryDescription& factory)
{
    printLine ("factory vendor=" + quoted (factory.vendor) + " url=" + quoted (factory.url)
               + " email=" + quoted (factory.email) + " flags=" + juce::String (factory.flags)
               + " classes=" + juce::String ((int) factory.classes.size()));

    for (size_t i = 0; i < factory.classes.size(); ++i)
    {
        const auto& c = factory.classes[i];
        auto line = "class index=" + juce::String ((int) i) + " category=" + quoted (c.category)
                  + " name=" + quoted (c.name) + " cid=" + c.classId
                  + " cardinality=" + juce::String (c.cardinality);
        if (c.hasExtendedInfo)
            line << " subcategories=" << quoted (c.subCategories) << " vendor=" << quoted (c.vendor)
                 << " version=" << quoted (c.version) << " sdk=" << quoted (c.sdkVersion)
                 << " flags=" << juce::String (c.classFlags);
        printLine (line);
    }
}

void printPluginDescription (const juce::PluginDescription& d)
{
    printLine ("plugin name=" + quoted (d.name) + " vendor=" + quoted (d.manufacturerName)
               + " version=" + quoted (d.version) + " category=" + quoted (d.category)
               + " format=" + quoted (d.pluginFormatName) + " uid=" + juce::String::toHexString (d.uniqueId)
               + " instrument=" + flag (d.isInstrument) + " file=" + quoted (d.fileOrIdentifier));
}

void printProcessor (juce::AudioPluginInstance& instance)
{
    // An infinite tail prints as "inf" instead of a number.
    const double tail = instance.getTailLengthSeconds();
    printLine ("processor name=" + quoted (instance.getName())
               + " latency=" + juce::String (instance.getLatencySamples())
               + " tail=" + (std::isinf (tail) ? juce::String ("inf") : juce::String (tail, 6))
               + " midi-in=" + flag (instance.acceptsMidi()) + " midi-out=" + flag (instance.producesMidi())
               + " editor=" + flag (instance.hasEditor())
               + " programs=" + juce::String (instance.getNumPrograms())
               + " double-precision=" + flag (instance.supportsDoublePrecisionProcessing()));
}

void printBuses (const juce::AudioProcessor& processor)
{
    for (const bool isInput : { true, false })
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
        {
            const auto* bus = processor.getBus (isInput, i);
            // One line per bus, inputs first and then outputs, each numbered from 0 within its
            // direction.
            printLine (juce::String ("bus direction=") + (isInput ? "input" : "output")
                       + " index=" + juce::String (i) + " name=" + quoted (bus->getName())
                       + " layout=" + quoted (layoutName (bus->getCurrentLayout()))
                       + " channels=" + juce::String (bus->getNumberOfChannels())
                       + " enabled=" + flag (bus->isEnabled())
                       + " enabled-by-default=" + flag (bus->isEnabledByDefault()));
        }
}

void printLayouts (const std::vector<LayoutVerdict>& verdicts)
{
    // A VST 3 host switches buses off separately from choosing their speaker arrangements, and
    // a plug-in must put up with any bus being off; so a candidate with a disabled bus tests
    // the activation, the others the arrangement itself.
    for (const auto& v : verdicts)
    {
        // A candidate counts as an activation test if either side is disabled, whatever the other
        // side is.
        const bool activation = v.candidate.input.isDisabled() || v.candidate.output.isDisabled();
        printLine ("layout in=" + layoutName (v.candidate.input) + " out=" + layoutName (v.candidate.output)
                   + " kind=" + (activation ? "activation" : "arrangement") + " accepted=" + flag (v.accepted));
    }
}

juce::String parameterText (juce::AudioProcessorParameter& parameter, float normalised)
{
    // A non-finite value gets an empty text, so getText is never called with NaN or infinity.
    return std::isfinite (normalised) ? parameter.getText (normalised, 1024) : juce::String();
}

void printParameters (juce::AudioProcessor& processor, const juce::String& word, const juce::String& lineTag)
{
    const auto& parameters = processor.getParameters();
    // The bypass parameter is recognised by comparing pointers, in the loop below.
    const auto* bypass = processor.getBypassParameter();
    for (auto* p : parameters)
    {
        const float value = p->getValue();
        const float defaultValue = p->getDefaultValue();
        // min and max are the plug-in's texts at normalised 0 and 1, not numeric bounds. Only the
        // current value goes through parameterText; min, max and default call getText directly.
        // lineTag is appended as given, with nothing in between.
        printLine (word + " index=" + juce::String (p->getParameterIndex())
                   + " id=" + hostedParameterId (*p) + " name=" + quoted (p->getName (1024))
                   + " label=" + quoted (p->getLabel())
                   + " min=" + quoted (p->getText (0.0f, 1024)) + " max=" + quoted (p->getText (1.0f, 1024))
                   + " default=" + valueText (defaultValue) + " default-text=" + quoted (p->getText (defaultValue, 1024))
                   + " steps=" + juce::String (p->getNumSteps()) + " discrete=" + flag (p->isDiscrete())
                   + " automatable=" + flag (p->isAutomatable()) + " bypass=" + flag (p == bypass)
                   + " value=" + valueText (value) + " text=" + quoted (parameterText (*p, value)) + lineTag);
    }
}
} // namespace host
