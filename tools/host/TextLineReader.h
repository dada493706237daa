#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Reads the text of a one-line label back from a picture of a window, as a user reads it off
// the screen: the plug-in shows its status and its counters nowhere else.
//
// The label must have been drawn the way the framework draws a juce::Label with its default
// look (font, colours, border, left-justified), over a plain background: the reader draws
// candidate texts the same way and keeps, character by character, the one whose pixels match
// the picture. Message thread only.
namespace host
{
struct TextLineStyle
{
    float minimumHorizontalScale = 0.0f; // as the label's setMinimumHorizontalScale
};

// The label's text, or nothing when no text drawn this way matches the pixels of area (a
// picture that shows something else, or a text squeezed to fit its label). Trailing spaces
// are not seen.
std::optional<juce::String> readTextLine (const juce::Image& picture, juce::Rectangle<int> area,
                                          TextLineStyle style = {});

// A label of the given size showing text as a window shows it, over the given background.
juce::Image drawTextLine (const juce::String& text, int width, int height, juce::Colour background,
                          TextLineStyle style = {});
} // namespace host
