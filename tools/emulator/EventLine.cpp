/*
 * Builds an output line field by field and writes it out: each builder call appends " key=value"
 * to the kind, text values are escaped first, and printEvent adds the newline and writes straight
 * to the file descriptor.
 */
#include "EventLine.h"

#include <unistd.h>

#include <cerrno>

EventLine::EventLine (const char* kind) : built (kind)
{
}

EventLine& EventLine::field (const char* key, const std::string& rawValue)
{
    built += ' ';
    built += key;
    built += '=';
    built += rawValue;
    return *this;
}

EventLine& EventLine::text (const char* key, const std::string& value)
{
    return field (key, escape (value));
}

EventLine& EventLine::number (const char* key, uint64_t value)
{
    return field (key, std::to_string (value));
}

EventLine& EventLine::signedNumber (const char* key, int64_t value)
{
    return field (key, std::to_string (value));
}

EventLine& EventLine::endpoint (const char* key, const Endpoint& value)
{
    return field (key, value.toString());
}

EventLine& EventLine::hex (const char* key, const uint8_t* data, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string value;
    value.reserve (size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        // High nibble first, so byte 0x3A gives "3a".
        value += digits[data[i] >> 4];
        value += digits[data[i] & 15];
    }
    return field (key, value);
}

std::string EventLine::escape (const std::string& value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve (value.size());
    for (const char c : value)
    {
        const auto byte = static_cast<unsigned char> (c);
        // Escaping '%' too keeps the form reversible: "a b=c" becomes "a%20b%3Dc", in uppercase
        // hex.
        if (byte <= 0x20 || byte >= 0x7F || c == '%' || c == '=')
        {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        else
        {
            out += c;
        }
    }
    return out;
}

bool printEvent (const EventLine& event)
{
    const auto text = event.line() + "\n";
    size_t written = 0;
    while (written < text.size())
    {
        const auto n = write (STDOUT_FILENO, text.data() + written, text.size() - written);
        // A write interrupted by a signal is retried, and a short write goes on from where it
        // stopped.
        if (n < 0 && errno == EINTR)
            continue;
        // Any other error or zero bytes counts as output gone, possibly after part of the line was
        // written.
        if (n <= 0)
            return false;
        written += static_cast<size_t> (n);
    }
    return true;
}
