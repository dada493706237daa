/*
 * Checks two pure helpers. statusLine::withRateSuffix leaves the text unchanged at a host rate of
 * 48000 and otherwise appends the conversion in the build's direction.
 * BridgeProcessor::decibelsToGain gives a linear factor of 10^(dB/20), with silence at and below
 * -100 dB.
 */
#include <gtest/gtest.h>

#include "processor/BridgeProcessor.h"
#include "processor/StatusLine.h"

#include <cmath>

TEST (StatusLine, RateSuffixNamesTheConversionInEachDirection)
{
    struct Case
    {
        const char* text;
        int hostRate;
        bool isSend;
        const char* expected;
    };

    // A send build converts the host rate to 48000 and a receive build the reverse; an empty text
    // still gets the " | " separator.
    const Case cases[] = {
        { "Connected", 48000, false, "Connected" },
        { "Connected", 48000, true, "Connected" },
        { "Connected", 44100, false, "Connected | Resampling 48000 -> 44100 Hz" },
        { "Connected", 44100, true, "Connected | Resampling 44100 -> 48000 Hz" },
        { "", 96000, false, " | Resampling 48000 -> 96000 Hz" },
        { "Searching on 2 IPv4 interface(s)", 192000, true, "Searching on 2 IPv4 interface(s) | Resampling 192000 -> 48000 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (statusLine::withRateSuffix (c.text, c.hostRate, c.isSend), juce::String (c.expected));
}

TEST (DecibelsToGain, FollowsThePowerRuleWithSilenceAtAndBelowMinus100)
{
    EXPECT_EQ (BridgeProcessor::decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (BridgeProcessor::decibelsToGain (-60.0f), 0.001f, 1e-9f);
    EXPECT_NEAR (BridgeProcessor::decibelsToGain (12.0f), 3.981f, 0.001f);
    EXPECT_NEAR (BridgeProcessor::decibelsToGain (-6.0f), 0.5012f, 0.0001f);
    // -99.9 dB still gives a tiny positive gain, while -100 dB is where the gain becomes exactly
    // zero.
    EXPECT_GT (BridgeProcessor::decibelsToGain (-99.9f), 0.0f);
    EXPECT_EQ (BridgeProcessor::decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (BridgeProcessor::decibelsToGain (-250.0f), 0.0f);
    EXPECT_EQ (BridgeProcessor::decibelsToGain (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (BridgeProcessor::decibelsToGain (std::nanf ("")), 0.0f);
}
