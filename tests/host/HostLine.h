#pragma once

#include <cstdint>
#include <map>
#include <string>

// One line that the console host printed, with the time it was read. The host prints one fact a
// line: a first word, then key=value and key="quoted value" fields.
struct HostLine
{
    std::string text;
    uint32_t atMs = 0; // CLOCK_MONOTONIC milliseconds, the clock of EmulatorEvent::atMs

    // The text up to the first space.
    std::string word() const;

    // The fields after the first word; a key without '=' has an empty value, and a backslash in
    // a quoted value keeps the character after it.
    std::map<std::string, std::string> fields() const;

    // Whether the first word is this one and the fields hold every key=value given.
    bool matches (const std::string& firstWord, const std::map<std::string, std::string>& wanted) const;
};
