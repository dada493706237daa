/*
 * Turns %XX escapes in an emulator event value back into bytes, scanning left to right and copying
 * every other character unchanged.
 */
#include "EventText.h"

namespace
{
int hexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string decodeEventValue (const std::string& value)
{
    std::string out;
    out.reserve (value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        // Two characters must follow the '%': in "a%4" the '%' and the '4' are copied as they are.
        if (value[i] == '%' && i + 2 < value.size())
        {
            const int high = hexDigit (value[i + 1]);
            const int low = hexDigit (value[i + 2]);
            if (high >= 0 && low >= 0)
            {
                out.push_back (static_cast<char> (high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back (value[i]);
    }
    return out;
}
