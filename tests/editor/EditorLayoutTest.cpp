#include <gtest/gtest.h>

#include "editor/EditorLayout.h"

#include <ostream>

namespace juce
{
// Lets gtest print rectangles in failure messages.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os)
{
    *os << "{" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", " << r.getHeight() << "}";
}
} // namespace juce

namespace
{
using R = juce::Rectangle<int>;

struct LayoutCase
{
    const char* name;
    int width;
    int height;
    EditorLayout expected;
};

const LayoutCase layoutCases[] = {
    // The window's own size.
    { "620x310", 620, 310,
      { R (20, 20, 580, 36), R (20, 56, 580, 26),
        R (20, 94, 100, 30), R (120, 94, 480, 30),
        R (20, 132, 100, 32), R (120, 132, 480, 32),
        R (20, 164, 210, 36), R (20, 200, 580, 28), R (20, 228, 580, 25) } },

    // H = 160: the rows down to the gain row keep their 144 pixels, the toggle gets the last
    // 16, and the two text lines nothing.
    { "620x200", 620, 200,
      { R (20, 20, 580, 36), R (20, 56, 580, 26),
        R (20, 94, 100, 30), R (120, 94, 480, 30),
        R (20, 132, 100, 32), R (120, 132, 480, 32),
        R (20, 164, 210, 16), R (20, 180, 580, 0), R (20, 180, 580, 0) } },

    // W = 90: the labels take the whole row, the box and slider keep no width.
    { "130x310", 130, 310,
      { R (20, 20, 90, 36), R (20, 56, 90, 26),
        R (20, 94, 90, 30), R (110, 94, 0, 30),
        R (20, 132, 90, 32), R (110, 132, 0, 32),
        R (20, 164, 90, 36), R (20, 200, 90, 28), R (20, 228, 90, 25) } },

    // W = 160: the labels keep 100, the toggle spans W.
    { "200x310", 200, 310,
      { R (20, 20, 160, 36), R (20, 56, 160, 26),
        R (20, 94, 100, 30), R (120, 94, 60, 30),
        R (20, 132, 100, 32), R (120, 132, 60, 32),
        R (20, 164, 160, 36), R (20, 200, 160, 28), R (20, 228, 160, 25) } },

    // Smaller than the margins: an empty free area, every control empty at its corner.
    { "30x30", 30, 30,
      { R (20, 20, 0, 0), R (20, 20, 0, 0),
        R (20, 20, 0, 0), R (20, 20, 0, 0),
        R (20, 20, 0, 0), R (20, 20, 0, 0),
        R (20, 20, 0, 0), R (20, 20, 0, 0), R (20, 20, 0, 0) } },
};

TEST (EditorLayout, PlacesEveryControlForTheGivenSize)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.name);
        const auto got = computeEditorLayout (c.width, c.height);
        EXPECT_EQ (got.titleLabel, c.expected.titleLabel) << "titleLabel";
        EXPECT_EQ (got.captionLabel, c.expected.captionLabel) << "captionLabel";
        EXPECT_EQ (got.deviceLabel, c.expected.deviceLabel) << "deviceLabel";
        EXPECT_EQ (got.deviceBox, c.expected.deviceBox) << "deviceBox";
        EXPECT_EQ (got.gainLabel, c.expected.gainLabel) << "gainLabel";
        EXPECT_EQ (got.gainSlider, c.expected.gainSlider) << "gainSlider";
        EXPECT_EQ (got.enabledButton, c.expected.enabledButton) << "enabledButton";
        EXPECT_EQ (got.statusLabel, c.expected.statusLabel) << "statusLabel";
        EXPECT_EQ (got.countersLabel, c.expected.countersLabel) << "countersLabel";
    }
}
} // namespace
