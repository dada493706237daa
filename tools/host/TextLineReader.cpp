#include "TextLineReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace host
{
namespace
{
// Characters a status or counter line is made of.
constexpr juce::juce_wchar firstCandidate = 0x20;
constexpr juce::juce_wchar lastCandidate = 0x7e;
constexpr int maxCharacters = 200;
// How many of the characters that look most alike at a place are drawn there in full.
constexpr size_t candidatesDrawn = 6;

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

// A label showing text as a window shows it, moved right by offset (a fraction of a pixel).
juce::Image drawLabel (const juce::String& text, int width, int height, juce::Colour background, TextLineStyle style,
                       float offset)
{
    juce::Image image (juce::Image::RGB, std::max (width, 1), std::max (height, 1), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    if (offset > 0.0f)
        g.addTransform (juce::AffineTransform::translation (offset, 0.0f));
    juce::Label label;
    label.setBounds (0, 0, width, height);
    label.setMinimumHorizontalScale (style.minimumHorizontalScale);
    label.setText (text, juce::dontSendNotification);
    label.paintEntireComponent (g, false);
    return image;
}

// Laying out and drawing a whole candidate line is what costs. The candidate characters are
// first ranked by how much each one, drawn alone, looks like the picture where it would stand;
// only the first few are then drawn in full after the text read so far.
class CandidateRanking
{
public:
    CandidateRanking (const juce::Label& labelToRead, juce::Colour background, TextLineStyle style)
        : label (labelToRead), textLeft (label.getBorderSize().getLeft())
    {
        for (auto c = firstCandidate; c <= lastCandidate; ++c)
        {
            Lone lone;
            lone.character = c;
            const auto text = juce::String::charToString (c);
            lone.advance = penAfter (label, text);
            const int width = 2 * textLeft + (int) std::ceil (lone.advance) + 4;
            for (int phase = 0; phase < penPhases; ++phase)
                lone.drawn[phase] = drawLabel (text, width, label.getHeight(), background, style,
                                               (float) phase / (float) penPhases);
            alphabet.push_back (std::move (lone));
        }
    }

    struct Candidate
    {
        juce::juce_wchar character = 0;
        float penAfter = 0.0f; // where the pen stands after it, from the start of the text
        int64_t roughDifference = 0;
    };

    // The candidates for the character after previous, the likeliest first. pen: where the pen
    // stands after the text read so far; matchedTo: the first column that it does not explain.
    std::vector<Candidate> rank (const juce::Image::BitmapData& shown, juce::juce_wchar previous, float pen,
                                 int matchedTo)
    {
        const auto& kerning = kerningAfter (previous);
        std::vector<Candidate> ranked;
        for (size_t i = 0; i < alphabet.size(); ++i)
        {
            const float start = pen + kerning[i];
            if (const auto sum = difference (shown, alphabet[i], start, matchedTo))
                ranked.push_back ({ alphabet[i].character, start + alphabet[i].advance, *sum });
        }
        std::sort (ranked.begin(), ranked.end(),
                   [] (const Candidate& a, const Candidate& b) { return a.roughDifference < b.roughDifference; });
        return ranked;
    }

private:
    // Each character is drawn for a few pen positions between two columns.
    static constexpr int penPhases = 4;

    struct Lone
    {
        juce::juce_wchar character = 0;
        float advance = 0.0f; // from the pen to where the next character starts
        juce::Image drawn[penPhases]; // the pen moved right by phase / penPhases of a column
    };

    // How far each candidate moves when it follows this character rather than nothing.
    const std::vector<float>& kerningAfter (juce::juce_wchar previous)
    {
        auto& kerning = kerningCache[previous];
        if (! kerning.empty())
            return kerning;
        kerning.assign (alphabet.size(), 0.0f);
        if (previous == 0)
            return kerning;

        // Every pair laid out in one line, the previous character before each candidate, with
        // a space between the pairs: what separates the two characters of a pair is the previous
        // character's advance and the pair's kerning.
        const auto before = juce::String::charToString (previous);
        juce::String pairs;
        for (const auto& lone : alphabet)
            pairs << before << juce::String::charToString (lone.character) << " ";
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (label.getFont(), pairs, 0.0f, 0.0f);
        const float advance = penAfter (label, before);
        int glyph = 0;
        const auto characterAt = [&glyphs] (int index) {
            return index < glyphs.getNumGlyphs() ? glyphs.getGlyph (index).getCharacter() : juce::juce_wchar (0);
        };
        for (size_t i = 0; i < alphabet.size(); ++i)
        {
            const auto c = alphabet[i].character;
            if (glyph >= 0 && characterAt (glyph) == previous && characterAt (glyph + 1) == c
                && characterAt (glyph + 2) == ' ')
            {
                kerning[i] = glyphs.getGlyph (glyph + 1).getLeft() - glyphs.getGlyph (glyph).getLeft() - advance;
                glyph += 3;
                continue;
            }
            // The pair is drawn as one glyph (a ligature): laid out on its own.
            kerning[i] = penAfter (label, before + juce::String::charToString (c)) - advance - alphabet[i].advance;
            glyph = characterAt (glyph + 1) == ' ' ? glyph + 2 : -1; // lost: the rest laid out one by one
        }
        return kerning;
    }

    // How unlike the picture the character looks with its pen at start (to the nearest phase),
    // over the columns from matchedTo to where it ends; nothing when it ends before matchedTo.
    std::optional<int64_t> difference (const juce::Image::BitmapData& shown, const Lone& lone, float start,
                                       int matchedTo) const
    {
        const int from = std::max (matchedTo, 0);
        const int end = std::min (textLeft + (int) std::floor (start + lone.advance), shown.width);
        if (end <= from)
            return std::nullopt;
        const int steps = juce::roundToInt (start * (float) penPhases);
        const int shift = steps / penPhases;
        const juce::Image::BitmapData drawn (lone.drawn[steps % penPhases], juce::Image::BitmapData::readOnly);
        const auto background = drawn.getPixelColour (0, 0);
        int64_t sum = 0;
        for (int y = 0; y < std::min (shown.height, drawn.height); ++y)
            for (int x = from; x < end; ++x)
            {
                const int at = x - shift;
                sum += channelDifference (shown.getPixelColour (x, y),
                                          at >= 0 && at < drawn.width ? drawn.getPixelColour (at, y) : background);
            }
        return sum;
    }

    const juce::Label& label;
    const int textLeft;
    std::vector<Lone> alphabet;
    std::map<juce::juce_wchar, std::vector<float>> kerningCache;
};
} // namespace

juce::Image drawTextLine (const juce::String& text, int width, int height, juce::Colour background,
                          TextLineStyle style)
{
    return drawLabel (text, width, height, background, style, 0.0f);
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
    CandidateRanking ranking (geometry, background, style);

    juce::String text;
    float pen = 0.0f;  // where the pen stands after the text read so far
    int matchedTo = 0; // columns before this one show the text read so far
    for (int step = 0; step < maxCharacters && ! blankFrom (shownPixels, matchedTo, background); ++step)
    {
        // The next character is the one whose drawing matches the picture best over the columns
        // that it adds; the column that it may share with the character after it is left out.
        const auto candidates = ranking.rank (shownPixels, text.getLastCharacter(), pen, matchedTo);
        const CandidateRanking::Candidate* best = nullptr;
        int bestEnd = matchedTo;
        int64_t bestSum = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < std::min (candidates.size(), candidatesDrawn); ++i)
        {
            const auto& candidate = candidates[i];
            const int end = textLeft + (int) std::floor (candidate.penAfter);
            // Drawn only as wide as needed: a line that fits its label is laid out the same
            // whatever room is left after it.
            const int drawnWidth = std::min (area.getWidth(), end + textLeft + 4);
            const auto drawn = drawTextLine (text + juce::String::charToString (candidate.character), drawnWidth,
                                             area.getHeight(), background, style);
            const juce::Image::BitmapData drawnPixels (drawn, juce::Image::BitmapData::readOnly);
            const auto d = compareColumns (shownPixels, drawnPixels, matchedTo, end);
            if (d.sum < bestSum)
            {
                best = &candidate;
                bestSum = d.sum;
                bestEnd = end;
            }
        }
        if (best == nullptr)
            return std::nullopt;
        text += juce::String::charToString (best->character);
        pen = best->penAfter;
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
