/*
 * Checks the bytes in one pass, one sequence at a time. An ASCII byte advances one step. A lead
 * byte sets the sequence length and the allowed range of its second byte, and any later bytes must
 * be continuation bytes. Any other lead, short tail or bad byte returns false.
 */
#include "input/Utf8.h"

namespace untrusted
{
bool isValidUtf8 (const uint8_t* data, size_t size) noexcept
{
    size_t i = 0;

    while (i < size)
    {
        const auto lead = data[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Length of the sequence and the range of its second byte, which rules out overlong
        // forms, surrogates and code points above U+10FFFF.
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;

        if (lead >= 0xC2 && lead <= 0xDF)      { length = 2; }
        else if (lead == 0xE0)                 { length = 3; low = 0xA0; }
        else if (lead == 0xED)                 { length = 3; high = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF) { length = 3; }
        else if (lead == 0xF0)                 { length = 4; low = 0x90; }
        else if (lead >= 0xF1 && lead <= 0xF3) { length = 4; }
        else if (lead == 0xF4)                 { length = 4; high = 0x8F; }
        else                                   { return false; }

        // Checked before any later byte is read, so a sequence cut short by the end is refused
        // without reading past it. Since i < size, the subtraction cannot wrap.
        if (size - i < length)
            return false;

        // For example, E0 9F 80 is an overlong form: 0x9F is below the low bound of 0xA0 set for
        // lead E0.
        if (data[i + 1] < low || data[i + 1] > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if ((data[i + k] & 0xC0) != 0x80)
                return false;

        i += length;
    }

    return true;
}
} // namespace untrusted
