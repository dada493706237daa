/*
 * Checks untrusted::isValidUtf8 against a table of well-formed and malformed byte strings, and
 * checks that it stops at the length it is given, not at the end of the data. Each row pairs its
 * bytes with the verdict expected, and a failure prints the row's label.
 */
#include "input/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One table row: a label printed on failure, the bytes, and whether the validator must accept
// them.
struct Utf8Case
{
    const char* what;
    std::string bytes;
    bool valid;
};

// Passes the string's own size, so bytes after an embedded zero are checked too.
bool check (const std::string& bytes)
{
    return untrusted::isValidUtf8 (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
}

TEST (Utf8, AcceptsWellFormedTextAndRefusesEveryKindOfMalformedSequence)
{
    // The zero-byte row builds its string with an explicit length of 3, so the zero and the byte
    // after it stay in; a plain literal would end at the zero.
    const Utf8Case cases[] = {
        { "empty", "", true },
        { "ASCII name", "Studio-00A1F3", true },
        { "zero byte", std::string ("a\0b", 3), true },
        { "two-byte", "\xc3\xa9", true },
        { "three-byte", "\xe2\x82\xac", true },
        { "four-byte", "\xf0\x9f\x8e\xb5", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "last before the surrogates", "\xed\x9f\xbf", true },
        { "ends in a lead byte", "Studio-00A1F3\xc3", false },
        { "ends one byte short of four", "x\xf0\x9f\x8e", false },
        { "lone continuation byte", "\x80", false },
        { "lead byte followed by ASCII", "\xc3-00A1F3", false },
        { "overlong two-byte", "\xc0\xaf", false },
        { "overlong two-byte, C1", "\xc1\xbf", false },
        { "overlong three-byte", "\xe0\x80\xaf", false },
        { "overlong four-byte", "\xf0\x80\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "F5 lead", "\xf5\x80\x80\x80", false },
        { "FF byte", "\xff", false },
        { "bad third byte", "\xe2\x82\x41", false },
        { "bad fourth byte", "\xf0\x9f\x8e\x41", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (check (c.bytes), c.valid) << c.what;
}

TEST (Utf8, ReadsNotOneByteBeyondTheRange)
{
    // The range ends inside a sequence whose rest lies in memory just behind it.
    const std::string bytes = "ab\xe2\x82\xac";
    // The five bytes are two ASCII bytes and one three-byte sequence; lengths 3 and 4 cut that
    // sequence after one and two of its bytes, so both are refused even though the rest lies in
    // readable memory.
    EXPECT_FALSE (untrusted::isValidUtf8 (reinterpret_cast<const uint8_t*> (bytes.data()), 3));
    EXPECT_FALSE (untrusted::isValidUtf8 (reinterpret_cast<const uint8_t*> (bytes.data()), 4));
    EXPECT_TRUE (untrusted::isValidUtf8 (reinterpret_cast<const uint8_t*> (bytes.data()), 5));
    // A null pointer with zero length is accepted, like the empty string.
    EXPECT_TRUE (untrusted::isValidUtf8 (nullptr, 0));
}
} // namespace
