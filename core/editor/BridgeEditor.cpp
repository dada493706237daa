#include "editor/BridgeEditor.h"

#include "processor/BridgeProcessor.h"
#include "editor/CounterLine.h"
#include "editor/DeviceBoxModel.h"
#include "editor/EditorLayout.h"

namespace
{
const juce::Colour backgroundColour { 0xff192129 };
const juce::Colour accentColour { 0xff45cbb7 };
constexpr int accentBarHeight = 3;

constexpr int windowWidth = 620;
constexpr int windowHeight = 310;
constexpr int refreshRateHz = 4;

const char* directionCaption (bool isSend) noexcept
{
    return isSend ? "DAW -> net -> Farrow" : "Farrow playback -> net -> DAW";
}

juce::Font titleFont()
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (28.0f, juce::Font::bold));
#else
    return juce::Font (28.0f, juce::Font::bold);
#endif
}
} // namespace

BridgeEditor::BridgeEditor (BridgeProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      bridgeProcessor (owner)
{
    titleLabel.setText (owner.pluginName(), juce::dontSendNotification);
    titleLabel.setFont (titleFont());

    captionLabel.setText (directionCaption (owner.isSendBuild()), juce::dontSendNotification);
    deviceLabel.setText ("Device", juce::dontSendNotification);
    gainLabel.setText ("Network gain", juce::dontSendNotification);

    // Long status texts (an error with an address, a resampling note) are squeezed rather than
    // cut off with an ellipsis.
    statusLabel.setMinimumHorizontalScale (0.65f);

    gainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    gainSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 24);
    gainSlider.setTextValueSuffix (" dB");

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (captionLabel);
    addAndMakeVisible (deviceLabel);
    addAndMakeVisible (gainLabel);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (countersLabel);
    addAndMakeVisible (deviceBox);
    addAndMakeVisible (gainSlider);
    addAndMakeVisible (enabledButton);

    gainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        bridgeProcessor.parameters, "gain", gainSlider);
    enabledAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        bridgeProcessor.parameters, "enabled", enabledButton);

    deviceBox.onChange = [this] { onDeviceBoxChange(); };

    setSize (windowWidth, windowHeight);

    // Fill the box and both text lines before the window is first shown.
    timerCallback();
    startTimerHz (refreshRateHz);
}

BridgeEditor::~BridgeEditor()
{
    // No refresh may run while the members below are being destroyed.
    stopTimer();
}

void BridgeEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (accentColour);
    g.fillRect (0, 0, getWidth(), accentBarHeight);
}

void BridgeEditor::resized()
{
    const auto layout = computeEditorLayout (getWidth(), getHeight());
    titleLabel.setBounds (layout.titleLabel);
    captionLabel.setBounds (layout.captionLabel);
    deviceLabel.setBounds (layout.deviceLabel);
    deviceBox.setBounds (layout.deviceBox);
    gainLabel.setBounds (layout.gainLabel);
    gainSlider.setBounds (layout.gainSlider);
    enabledButton.setBounds (layout.enabledButton);
    statusLabel.setBounds (layout.statusLabel);
    countersLabel.setBounds (layout.countersLabel);
}

void BridgeEditor::timerCallback()
{
    // A pick whose change notice is still queued would be overwritten below by the transport's
    // earlier choice and then lost; hand it over now so that it holds.
    if (deviceBox.getNumItems() > 0 && deviceBox.getSelectedId() != shownDeviceId)
        onDeviceBoxChange();

    auto& transport = bridgeProcessor.transport;
    const auto chosenName = transport.messageSide().getDeviceName();
    auto names = deviceBoxModel::listNames (transport.messageSide().getDiscoveredDevices());

    // Addresses and last-seen times change all the time but are not shown; only a change of the
    // sorted names rebuilds the box, and only while its menu is closed.
    if (deviceBox.getNumItems() == 0
        || deviceBoxModel::shouldRebuild (deviceNames, names, deviceBox.isPopupActive()))
    {
        deviceNames = std::move (names);
        deviceBox.clear (juce::dontSendNotification);
        deviceBox.addItem (deviceBoxModel::automaticText, deviceBoxModel::automaticId);

        for (int i = 0; i < deviceNames.size(); ++i)
            deviceBox.addItem (deviceNames[i], i + deviceBoxModel::firstDeviceId);
    }

    shownDeviceId = deviceBoxModel::idForChoice (deviceNames, chosenName);
    deviceBox.setSelectedId (shownDeviceId, juce::dontSendNotification);

    statusLabel.setText (bridgeProcessor.getStatusText(), juce::dontSendNotification);
    countersLabel.setText (buildCounterLine (transport.messageSide().readCounters()), juce::dontSendNotification);
}

void BridgeEditor::onDeviceBoxChange()
{
    const auto pickedId = deviceBox.getSelectedId();

    // Nothing new: a refresh has already handed this pick over (or reselected what the box shows).
    if (pickedId == shownDeviceId)
        return;

    shownDeviceId = pickedId;
    bridgeProcessor.transport.messageSide().setDevice (deviceBoxModel::nameForId (deviceNames, pickedId));
}
