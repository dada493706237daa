// Parameter values with very long exponents, found by fuzzing the state restore
// (fuzz/StateFuzzer.cpp): the framework's number reading keeps the exponent in an int, and ten
// or more significant exponent digits overflow it (undefined behaviour in the framework, which
// the sanitizer build reports). Such text is refused before it is read; leading zeros do not
// count, as the framework skips them.

#include "input/SavedStateCheck.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
TEST (ExponentLength, ExponentsOfTenOrMoreSignificantDigitsAreRefusedBeforeTheyAreRead)
{
    const struct
    {
        const char* text;
        std::optional<float> expected;
    } cases[] = {
        { "-02.3000e+380009536743", std::nullopt }, // the fuzzer's finding
        { "1e2147483648", std::nullopt },
        { "1e9999999999", std::nullopt },
        { "1e-9999999999", std::nullopt },
        { "1e999999999", std::nullopt },           // nine digits: read, and infinite
        { "1e-999999999", 0.0f },                  // nine digits: read, and zero
        { "1e000000000000002", 100.0f },           // leading zeros are no digits of the value
        { "1e-00000000000", 1.0f },
        { "5e+00", 5.0f },
        { "2.5E-1", 0.25f },
        { "1e+", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto result = untrusted::finiteParameterValue (juce::var (c.text));
        ASSERT_EQ (result.has_value(), c.expected.has_value());
        if (c.expected)
        {
            EXPECT_FLOAT_EQ (*result, *c.expected);
        }
    }
}
} // namespace
