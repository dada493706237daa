#pragma once

#include "TextLineReader.h"

// The two text lines of the plug-in window, where the window lays them out at its own size of
// 620 × 310 pixels: the status line (squeezed down to 65 % of its width when it is too long)
// and the counter line below it.
namespace host::pluginWindow
{
inline const juce::Rectangle<int> statusLine { 20, 200, 580, 28 };
inline const juce::Rectangle<int> counterLine { 20, 228, 580, 25 };
inline constexpr TextLineStyle statusStyle { 0.65f };
inline constexpr TextLineStyle counterStyle {};
} // namespace host::pluginWindow
