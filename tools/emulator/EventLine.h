#pragma once

#include "Endpoint.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One line of the emulator's output: `KIND key=value key=value ...`. Values never hold a space:
// bytes that could break the line apart (space and other control or non-ASCII bytes, '%' and
// '=') are written as %XX, so tests can split a line on spaces and '=' alone.
class EventLine
{
public:
    explicit EventLine (const char* kind);

    EventLine& text (const char* key, const std::string& value);
    EventLine& number (const char* key, uint64_t value);
    EventLine& signedNumber (const char* key, int64_t value);
    EventLine& endpoint (const char* key, const Endpoint& value);
    EventLine& hex (const char* key, const uint8_t* data, size_t size); // lowercase, no separators

    const std::string& line() const noexcept { return built; }

    static std::string escape (const std::string& value);

private:
    EventLine& field (const char* key, const std::string& rawValue);

    std::string built;
};

// Writes each line to standard output at once, unbuffered, so that a test sees it as soon as the
// event happens. Returns false when the output is gone (the reader has ended).
bool printEvent (const EventLine& event);
