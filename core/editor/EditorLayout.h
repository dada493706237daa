#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the window's controls go for a given window size. Rows are cut from the top of the area
// inside a 20-pixel margin; when the window is too low the last rows get what is left (possibly
// nothing), and when it is too narrow the left-hand labels keep their column first.
struct EditorLayout
{
    juce::Rectangle<int> titleLabel;
    juce::Rectangle<int> captionLabel;
    juce::Rectangle<int> deviceLabel;
    juce::Rectangle<int> deviceBox;
    juce::Rectangle<int> gainLabel;
    juce::Rectangle<int> gainSlider;
    juce::Rectangle<int> enabledButton;
    juce::Rectangle<int> statusLabel;
    juce::Rectangle<int> countersLabel;
};

EditorLayout computeEditorLayout (int width, int height);
