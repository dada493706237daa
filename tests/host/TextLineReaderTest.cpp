#include "TextLineReader.h"

#include <gtest/gtest.h>

// Reading a label's text back from a picture. The lines are drawn here the way a plug-in window
// draws its labels, at an offset inside a larger picture; the host's own tests read the real
// plug-in window.
namespace
{
const juce::Colour windowBackground { 0xff192129 };

juce::Image windowWith (const juce::String& text, juce::Rectangle<int> area, host::TextLineStyle style)
{
    juce::Image picture (juce::Image::ARGB, 620, 310, true);
    juce::Graphics g (picture);
    g.fillAll (windowBackground);
    g.drawImageAt (host::drawTextLine (text, area.getWidth(), area.getHeight(), windowBackground, style),
                   area.getX(), area.getY());
    return picture;
}

class TextLineReader : public ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI framework;
};
} // namespace

TEST_F (TextLineReader, ReadsBackWhatALabelShows)
{
    const juce::Rectangle<int> counters { 20, 228, 580, 25 };
    const juce::Rectangle<int> status { 20, 200, 580, 28 };
    const host::TextLineStyle squeezable { 0.65f };
    const struct
    {
        juce::String text;
        juce::Rectangle<int> area;
        host::TextLineStyle style;
    } cases[] = {
        { "TX 0   RX 0   Lost 0   Drop 0   Under 0   Trim 0   IO 0", counters, {} },
        { "TX 4294967295   RX 1234567890   Lost 11   Drop 1   Under 7   Trim 10   IO 4", counters, {} },
        { "Connected | Farrow-00A1F3 @ 10.200.0.2", status, squeezable },
        { "Searching on 1 IPv4 interface(s)", status, squeezable },
        { "Device direction is in use by another instance", status, squeezable },
        { "Il1| lIl  O0o  rn m", status, {} }, // shapes that differ by a few pixels
        { "", counters, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto read = host::readTextLine (windowWith (c.text, c.area, c.style), c.area, c.style);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (*read, c.text);
    }
}

TEST_F (TextLineReader, RefusesPixelsThatAreNoSuchLine)
{
    const juce::Rectangle<int> area { 20, 200, 580, 28 };
    // A line too long for its label is squeezed: its characters are not where an unsqueezed
    // line puts them.
    const auto squeezed = juce::String::repeatedString ("Connected | Farrow-00A1F3 ", 4);
    EXPECT_FALSE (host::readTextLine (windowWith (squeezed, area, { 0.65f }), area, { 0.65f }).has_value());

    // Something other than text.
    auto picture = windowWith ("", area, {});
    juce::Graphics g (picture);
    g.setColour (juce::Colours::orange);
    g.fillEllipse (area.toFloat().withWidth (200.0f).reduced (4.0f));
    EXPECT_FALSE (host::readTextLine (picture, area).has_value());
}
