#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace host
{
// Opens the plug-in's editor in a real window, lets it run for a moment (so that its own
// timers refresh it, as a user would see it after opening it), saves what the screen shows of
// the editor as a PNG file and closes the window again. Message thread only; needs an X
// display.
class EditorScreenshot : private juce::Timer
{
public:
    EditorScreenshot (juce::AudioProcessor& processor, juce::File target, int settleMs,
                      std::function<void (bool saved)> onDone);
    ~EditorScreenshot() override;

    // Returns an empty text when the window is open, otherwise why it could not open.
    juce::String open();

private:
    void timerCallback() override;
    juce::String captureAndSave();
    void close();

    juce::AudioProcessor& processor;
    const juce::File target;
    const int settleMs;
    std::function<void (bool)> done;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace host
