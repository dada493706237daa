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
//
// With keepOpen the window stays open after the picture until the object goes, and the
// window's status and counter lines are read from the picture and printed (a "window" line);
// printWindowLines reads them again at any later moment.
class EditorScreenshot : private juce::Timer
{
public:
    struct Plan
    {
        juce::File target;
        int settleMs = 1000;   // from opening the window to taking the picture
        bool keepOpen = false;
        int slot = 0;          // windows of several plug-ins stand side by side, slot 0 leftmost
        juce::String lineTag;  // appended to every line printed about this window
    };

    EditorScreenshot (juce::AudioProcessor& processor, Plan plan, std::function<void (bool saved)> onDone);
    ~EditorScreenshot() override;

    // Returns an empty text when the window is open, otherwise why it could not open.
    juce::String open();

    // While the window is open: reads its two text lines off the screen and prints them.
    void printWindowLines (const juce::String& when);

private:
    void timerCallback() override;
    juce::String capture (juce::Image& picture);
    juce::String save (const juce::Image& picture);
    void printLinesOf (const juce::Image& picture, const juce::String& when);
    void close();

    juce::AudioProcessor& processor;
    const Plan plan;
    std::function<void (bool)> done;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace host
