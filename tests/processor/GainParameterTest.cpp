/*
 * Tests gainFromText, which turns a typed text into a gain in dB, and GainParameter as a host
 * reaches it through juce::RangedAudioParameter. Numbers clamp to the range given, and texts that
 * read as NaN or infinity give back the current value passed in.
 */
#include <gtest/gtest.h>

#include "processor/GainParameter.h"

#include <cmath>

TEST (GainParameter, ATextGivesAFiniteGainAndNoNumberKeepsTheCurrentOne)
{
    // The arguments are the text, the current value -12 and the range -60 to 12, so 100 and 1e99
    // clamp to 12 and -1e99 clamps to -60.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        { "-6", -6.0f },
        { "-6 dB", -6.0f },
        { "3.5", 3.5f },
        { "100", 12.0f },
        { "-1e99", -60.0f },
        { "1e99", 12.0f },
        { "nan", -12.0f },
        { "NaN", -12.0f },
        { "-nan", -12.0f },
        { "inf", -12.0f },
        { "-inf", -12.0f },
        { "Infinity", -12.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (gainFromText (c.text, -12.0f, -60.0f, 12.0f), c.expected) << c.text;
}

TEST (GainParameter, TheParameterReadsTextsThatWayAndKeepsTheFrameworksValueTexts)
{
    GainParameter parameter;
    // Calls through the base-class reference reach the overrides a host would call.
    auto& gain = static_cast<juce::RangedAudioParameter&> (parameter); // as a host sees it
    EXPECT_EQ (parameter.get(), 0.0f);
    EXPECT_EQ (gain.getText (gain.getValue(), 1024), juce::String ("0.0"));

    gain.setValueNotifyingHost (gain.convertTo0to1 (-12.0f));
    ASSERT_EQ (parameter.get(), -12.0f);

    for (const auto* text : { "nan", "inf", "-inf" })
    {
        // A non-finite text must leave the normalised value at the present one, -12 dB as set
        // above, instead of giving NaN.
        const auto normalised = gain.getValueForText (text);
        EXPECT_TRUE (std::isfinite (normalised)) << text;
        EXPECT_EQ (normalised, gain.getValue()) << text;
    }

    EXPECT_EQ (gain.getValueForText ("-6"), gain.convertTo0to1 (-6.0f));
    EXPECT_EQ (gain.getText (gain.convertTo0to1 (-6.0f), 1024), juce::String ("-6.0"));
}
