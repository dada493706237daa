#include "TextLineReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace host
{
namespace
{
// Characters a status or counter line is made of.
constexpr juce::juce_wchar firstCandidate = 0x20;
constexpr juce::juce_wchar lastCandidate = 0x7e;
constexpr int maxCharacters = 200;

// Per colour channel: what two renderings of the same text may differ by (pixel formats round
// blends differently), and how far the worst pixel of a match may be off.
constexpr int blankTolerance = 8;
constexpr int matchTolerance = 24;

int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
         + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// Sum and worst pixel of the difference between two images of one height, over columns
// [from, to) of both.
struct Difference
{
    int64_t sum = 0;
    int worst = 0;
};

Difference compareColumns (const juce::Image::BitmapData& a, const juce::Image::BitmapData& b, int from, int to)
{
    Difference d;
    for (int y = 0; y < a.height; ++y)
        for (int x = std::max (from, 0); x < std::min ({ to, a.width, b.width }); ++x)
        {
            const int diff = channelDifference (a.getPixelColour (x, y), b.getPixelColour (x, y));
            d.sum += diff;
            d.worst = std::max (d.worst, diff);
        }
    return d;
}

bool blankFrom (const juce::Image::BitmapData& picture, int from, juce::Colour background)
{
    for (int y = 0; y < picture.height; ++y)
        for (int x = std::max (from, 0); x < picture.width; ++x)
            if (channelDifference (picture.getPixelColour (x, y), background) > blankTolerance)
                return false;
    return true;
}

// Where the pen stands after the text, in the label's pixels.
float penAfter (const juce::Label& label, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (label.getFont(), text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getRight();
}
} // namespace

juce::Image drawTextLine (const juce::String& text, int width, int height, juce::Colour background,
                          TextLineStyle style)
{
    juce::Image image (juce::Image::RGB, std::max (width, 1), std::max (height, 1), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    juce::Label label;
    label.setBounds (0, 0, width, height);
    label.setMinimumHorizontalScale (style.minimumHorizontalScale);
    label.setText (text, juce::dontSendNotification);
    label.paintEntireComponent (g, false);
    return image;
}

std::optional<juce::String> readTextLine (const juce::Image& picture, juce::Rectangle<int> area, TextLineStyle style)
{
    area = area.getIntersection (picture.getBounds());
    if (area.isEmpty())
        return std::nullopt;

    const auto shown = picture.getClippedImage (area).convertedToFormat (juce::Image::RGB);
    const juce::Image::BitmapData shownPixels (shown, juce::Image::BitmapData::readOnly);
    const auto background = shownPixels.getPixelColour (0, 0);

    juce::Label geometry;
    geometry.setBounds (0, 0, area.getWidth(), area.getHeight());
    const int textLeft = geometry.getBorderSize().getLeft();

    juce::String text;
    int matchedTo = 0; // columns before this one show the text read so far
    for (int step = 0; step < maxCharacters && ! blankFrom (shownPixels, matchedTo, background); ++step)
    {
        // The next character is the one whose drawing matches the picture best over the columns
        // that it adds; the column that it may share with the character after it is left out.
        juce::juce_wchar best = 0;
        int bestEnd = matchedTo;
        int64_t bestSum = std::numeric_limits<int64_t>::max();
        for (auto c = firstCandidate; c <= lastCandidate; ++c)
        {
            const auto candidate = text + juce::String::charToString (c);
            const int end = textLeft + (int) std::floor (penAfter (geometry, candidate));
            if (end <= matchedTo)
                continue;
            // Drawn only as wide as needed: a line that fits its label is laid out the same
            // whatever room is left after it.
            const int drawnWidth = std::min (area.getWidth(), end + textLeft + 4);
            const auto drawn = drawTextLine (candidate, drawnWidth, area.getHeight(), background, style);
            const juce::Image::BitmapData drawnPixels (drawn, juce::Image::BitmapData::readOnly);
            const auto d = compareColumns (shownPixels, drawnPixels, matchedTo, end);
            if (d.sum < bestSum)
            {
                best = c;
                bestSum = d.sum;
                bestEnd = end;
            }
        }
        if (best == 0)
            return std::nullopt;
        text += juce::String::charToString (best);
        matchedTo = bestEnd;
    }

    // The whole line drawn as read must be the picture, pixel for pixel within the tolerance.
    const auto drawn = drawTextLine (text.trimEnd(), area.getWidth(), area.getHeight(), background, style);
    const juce::Image::BitmapData drawnPixels (drawn, juce::Image::BitmapData::readOnly);
    if (compareColumns (shownPixels, drawnPixels, 0, area.getWidth()).worst > matchTolerance)
        return std::nullopt;
    return text.trimEnd();
}
} // namespace host
