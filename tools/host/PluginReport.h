#pragma once

#include "ModuleFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The --describe output: what the module's factory says, the plug-in as the framework's hosting
// sees it, its buses, the layouts it accepts and its parameters. Message thread only.
namespace host
{
struct LayoutCandidate
{
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
};

struct LayoutVerdict
{
    LayoutCandidate candidate;
    bool accepted = false;
};

// The main-bus layouts a host would try: mono and stereo in every combination, a disabled input
// or output, and two surround formats.
std::vector<LayoutCandidate> layoutCandidates();

// "mono", "stereo", "quad", "5.1", "disabled", or the framework's description.
juce::String layoutName (const juce::AudioChannelSet& set);

// Asks the plug-in about each candidate for its main buses; the other buses keep their current
// layout. The plug-in must not be prepared. Candidates for a main bus the plug-in lacks are
// left out, unless they leave that bus disabled.
std::vector<LayoutVerdict> probeLayouts (juce::AudioProcessor& processor);

// A layout with the main input and output set to the given channel set (disabled for a
// missing bus).
juce::AudioProcessor::BusesLayout mainLayout (const juce::AudioProcessor& processor,
                                              const juce::AudioChannelSet& input,
                                              const juce::AudioChannelSet& output);

void printFactory (const FactoryDescription& factory);
void printPluginDescription (const juce::PluginDescription& description);
void printProcessor (juce::AudioPluginInstance& instance);
void printBuses (const juce::AudioProcessor& processor);
void printLayouts (const std::vector<LayoutVerdict>& verdicts);

// One line per parameter, starting with the given word ("param" for the description, "final"
// after a run).
// The text the plug-in gives for a normalised value; none for a value that is no number, which
// a host has no text for and whose formatting the plug-in need not survive.
juce::String parameterText (juce::AudioProcessorParameter& parameter, float normalised);

void printParameters (juce::AudioProcessor& processor, const juce::String& word, const juce::String& lineTag = {});
} // namespace host
