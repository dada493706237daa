/*
 * Checks the static helpers of Transport against tables of inputs. normaliseDeviceName takes the
 * hex digits after the last dash and gives "Farrow-" plus six upper-case digits, or the empty
 * string. Six digits are kept, of twelve only the last six, and other counts, stray spaces or
 * non-hex characters give empty. deviceChoiceFor trims and cuts to 64 characters before
 * normalising. sessionIdFromDraw turns a signed draw into a non-zero unsigned id.
 */
#include <gtest/gtest.h>

#include "engine/Transport.h"

#include <climits>

namespace
{
struct NameCase
{
    const char* input;
    const char* expected;
};

// The input is quoted, so cases with spaces or tabs stay readable in failure output.
void PrintTo (const NameCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class NormaliseDeviceName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (NormaliseDeviceName, GivesTheListedName)
{
    // The inputs are UTF-8 bytes, decoded before normalising.
    EXPECT_EQ (Transport::normaliseDeviceName (juce::String::fromUTF8 (GetParam().input)),
               juce::String (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (
    Names, NormaliseDeviceName,
    ::testing::Values (NameCase { "dev-1a2b3c", "Farrow-1A2B3C" },
                       NameCase { "-1A2B3C", "Farrow-1A2B3C" },
                       NameCase { "a-b-0a0b0c", "Farrow-0A0B0C" },
                       NameCase { "x-00112233AABB", "Farrow-33AABB" },
                       NameCase { "Studio-00A1F3", "Farrow-00A1F3" },
                       NameCase { "Farrow-00A1F3", "Farrow-00A1F3" },
                       NameCase { "1A2B3C", "" },
                       NameCase { "x-1A2B3", "" },
                       NameCase { "x-1A2B3C4", "" },
                       NameCase { "x-A1B2C3D4E5", "" },
                       NameCase { "x-1A2B3G", "" },
                       NameCase { "x-1A2B3C ", "" },
                       NameCase { "x- 1A2B3C", "" },
                       NameCase { "x-", "" },
                       NameCase { "", "" },
                       // Digits from outside ASCII are not hexadecimal digits.
                       NameCase { "x-\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93" "ABC", "" }));

// setDevice's view of a name: trimmed, cut to 64 characters, then normalised.
class DeviceChoiceFor : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (DeviceChoiceFor, GivesTheListedChoice)
{
    EXPECT_EQ (Transport::deviceChoiceFor (juce::String::fromUTF8 (GetParam().input)),
               juce::String (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (
    Names, DeviceChoiceFor,
    ::testing::Values (NameCase { "  dev-1a2b3c  ", "Farrow-1A2B3C" },
                       NameCase { "\tFarrow-1a2b3c\n", "Farrow-1A2B3C" },
                       NameCase { "no dash here", "" },
                       NameCase { "   ", "" },
                       // 57 characters, then "-" and six digits: 64 in all, nothing is cut.
                       NameCase { "123456789012345678901234567890123456789012345678901234567-ABCDEF",
                                  "Farrow-ABCDEF" },
                       // 70 characters: the cut leaves the "-" as the last character.
                       NameCase { "123456789012345678901234567890123456789012345678901234567890123-ABCDEF",
                                  "" }));

// The draw's bits are kept as an unsigned value, so -1 gives 0xFFFFFFFF and INT_MIN gives
// 0x80000000. Only zero changes, to one, so the id is never zero.
TEST (SessionId, ZeroDrawBecomesOneAndEveryOtherDrawStays)
{
    EXPECT_EQ (Transport::sessionIdFromDraw (0), 1u);
    EXPECT_EQ (Transport::sessionIdFromDraw (1), 1u);
    EXPECT_EQ (Transport::sessionIdFromDraw (0x1234), 0x1234u);
    EXPECT_EQ (Transport::sessionIdFromDraw (-1), 0xFFFFFFFFu);
    EXPECT_EQ (Transport::sessionIdFromDraw (INT_MIN), 0x80000000u);
}
} // namespace
