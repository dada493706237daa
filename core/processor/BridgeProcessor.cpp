#include "processor/BridgeProcessor.h"

#include "editor/BridgeEditor.h"
#include "processor/GainParameter.h"
#include "processor/StatusLine.h"

#include <cmath>
#include <limits>

BridgeProcessor::BridgeProcessor (bool isSend)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Farrow"), createParameterLayout()),
      transport (isSend) // the network thread starts here, before prepareToPlay
{
    gainParam = parameters.getRawParameterValue ("gain");
    enabledParam = parameters.getRawParameterValue ("enabled");

    // The parameter tree's list of "enabled" listeners allocates its bookkeeping the first time
    // it calls them. Let that be here, through a listener that does nothing, rather than on the
    // audio thread when the host first automates the switch; the bookkeeping is kept.
    {
        struct Unmoved : juce::AudioProcessorValueTreeState::Listener
        {
            void parameterChanged (const juce::String&, float) override {}
        } unmoved;

        auto* enabled = parameters.getParameter ("enabled");
        parameters.addParameterListener ("enabled", &unmoved);
        enabled->sendValueChangedMessageToListeners (enabled->getValue());
        parameters.removeParameterListener ("enabled", &unmoved);
    }

    // "gain" is read once per block through gainParam; only the switch needs to act at once.
    parameters.addParameterListener ("enabled", this);
}

BridgeProcessor::~BridgeProcessor()
{
    // Removing the listener takes the lock that parameterChanged runs under, so no call can be
    // under way or start after this line.
    parameters.removeParameterListener ("enabled", this);
    transport.messageSide().setActive (false);
    // transport's destructor then stops and joins the network thread before parameters go.
}

juce::AudioProcessorValueTreeState::ParameterLayout BridgeProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "enabled", 1 },
                                                            "Network enabled", true));
    layout.add (std::make_unique<GainParameter>());
    return layout;
}

float BridgeProcessor::decibelsToGain (float decibels) noexcept
{
    // Written as "greater than" so that a NaN falls to silence rather than propagating.
    if (! (decibels > -100.0f))
        return 0.0f;

    const float exponent = decibels * 0.05f;
    return std::pow (10.0f, exponent);
}

const juce::String BridgeProcessor::getName() const
{
    return pluginName();
}

double BridgeProcessor::getTailLengthSeconds() const
{
    // The return stream keeps playing whatever the track's input does.
    return isSendBuild() ? 0.0 : std::numeric_limits<double>::infinity();
}

bool BridgeProcessor::acceptsMidi() const { return false; }
bool BridgeProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* BridgeProcessor::createEditor() { return new BridgeEditor (*this); }
bool BridgeProcessor::hasEditor() const { return true; }

int BridgeProcessor::getNumPrograms() { return 1; }
int BridgeProcessor::getCurrentProgram() { return 0; }
void BridgeProcessor::setCurrentProgram (int) {}
const juce::String BridgeProcessor::getProgramName (int) { return {}; }
void BridgeProcessor::changeProgramName (int, const juce::String&) {}

bool BridgeProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet()
                                                   : layouts.outputBuses.getReference (0);

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet()
                                                 : layouts.inputBuses.getReference (0);
    return in == out;
}

juce::String BridgeProcessor::getStatusText() const
{
    if (offline.load (std::memory_order_seq_cst))
        return statusLine::offlineText;

    if (enabledParam->load (std::memory_order_relaxed) < 0.5f)
        return statusLine::disabledText;

    return statusLine::withRateSuffix (transport.messageSide().getStatusText(),
                                       hostRate.load (std::memory_order_seq_cst),
                                       isSendBuild());
}
