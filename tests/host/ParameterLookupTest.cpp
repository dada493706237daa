/*
 * Tests two parts of the console host as plain functions with no plug-in loaded: how a
 * command-line key is matched against a parameter, and how console output quotes text and prints a
 * level in decibels.
 */
#include "ConsoleOutput.h"
#include "ParameterLookup.h"

#include <gtest/gtest.h>

TEST (ParameterLookup, KeysMatchIdNameOrThePluginsOwnId)
{
    // The ids that the plug-ins' VST 3 wrapper shows for "enabled" and "gain".
    EXPECT_EQ (host::pluginParameterIdFor ("enabled"), 537889601u);
    EXPECT_EQ (host::pluginParameterIdFor ("gain"), 3165055u);

    using M = host::KeyMatch;
    struct Case
    {
        const char* key;
        const char* hostedId;
        const char* name;
        M expected;
    };
    const Case cases[] = {
        { "3165055", "3165055", "Network gain (dB)", M::hostedId },
        { "network GAIN (db)", "3165055", "Network gain (dB)", M::name },
        { "gain", "3165055", "Network gain (dB)", M::textualId },
        { "Gain", "3165055", "Network gain (dB)", M::none }, // textual ids are exact
        { "enabled", "3165055", "Network gain (dB)", M::none },
        { "", "3165055", "", M::none },
    };
    // Every key is tried against the same gain parameter. The name matches whatever its case,
    // while an empty key or a differently cased textual id matches nothing.
    for (const auto& c : cases)
        EXPECT_EQ (host::matchParameterKey (c.key, c.hostedId, c.name), c.expected) << c.key;
}

TEST (ConsoleOutput, QuotesAndLevels)
{
    EXPECT_EQ (host::quoted (R"(say "hi" \ bye)"), R"("say \"hi\" \\ bye")");
    EXPECT_EQ (host::decibelsText (0.0f), "-inf");
    EXPECT_EQ (host::decibelsText (1.0f), "0.00");
    // 20 × log10(0.5) is about -6.0206, printed with two decimals.
    EXPECT_EQ (host::decibelsText (0.5f), "-6.02");
}
