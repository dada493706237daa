#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class BridgeProcessor;

// The plug-in window of both builds: title, direction caption, device box, gain slider, enable
// switch, status line and counter line, refreshed four times a second.
class BridgeEditor : public juce::AudioProcessorEditor,
                     private juce::Timer
{
public:
    explicit BridgeEditor (BridgeProcessor& owner);
    ~BridgeEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Refresh: device box, status line, counter line. Called once by the constructor, then by
    // the timer every 250 ms.
    void timerCallback() override;

private:
    // The device box's change handler: hands the picked device (or the automatic choice) to the
    // transport.
    void onDeviceBoxChange();

    BridgeProcessor& bridgeProcessor;
    juce::Label titleLabel;
    juce::Label captionLabel;
    juce::Label deviceLabel;
    juce::Label gainLabel;
    juce::Label statusLabel;
    juce::Label countersLabel;
    juce::ComboBox deviceBox;
    juce::Slider gainSlider;
    juce::ToggleButton enabledButton { "Network enabled" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enabledAttachment;

    // The names the box's items were built from (ids 2, 3, ...); held while the box's menu is
    // open, as the ids it hands back are numbered by them.
    juce::StringArray deviceNames;

    // The id that the latest refresh selected (0 before the first). The box tells the handler
    // about a pick only later, on the message loop; a refresh that finds the selection moved
    // away from this id knows a pick is still waiting and hands it over before it reselects.
    int shownDeviceId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BridgeEditor)
};
