/*
 * Turns one line of standard input into an EmulatorCommand. The words are split on whitespace; a
 * one-word line can only be restart or quit, and a two-word line is either a number checked by
 * parseUnsigned against its command's ceiling or an on/off switch.
 */
#include "EmulatorCommand.h"

#include "DatagramFlood.h"
#include "EmulatorOptions.h"

#include <sstream>
#include <vector>

EmulatorCommand EmulatorCommand::parse (const std::string& line)
{
    std::istringstream in (line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back (w);

    // A blank line stays none; any other line starts as invalid and keeps its first word for the
    // event line.
    EmulatorCommand c;
    if (words.empty())
        return c;

    c.word = words[0];
    c.kind = Kind::invalid;
    const auto& name = words[0];

    if (words.size() == 1)
    {
        if (name == "restart")
            c.kind = Kind::restart;
        else if (name == "quit")
            c.kind = Kind::quit;
        return c;
    }
    if (words.size() != 2)
        return c;

    const auto& argument = words[1];
    if (name == "session" || name == "garbage" || name == "flood")
    {
        const auto limit = name == "session" ? 0xFFFFFFFFull
                         : name == "garbage" ? 1000ull
                                             : static_cast<uint64_t> (DatagramFlood::maxRate);
        const auto value = parseUnsigned (argument, limit);
        // Session 0 is refused, so "session 0" stays invalid while "flood 0" is accepted.
        if (value && (*value != 0 || name != "session"))
        {
            c.kind = name == "session" ? Kind::session : name == "garbage" ? Kind::garbage : Kind::flood;
            c.number = static_cast<uint32_t> (*value);
        }
        return c;
    }

    if (argument != "on" && argument != "off")
        return c;
    c.on = argument == "on";
    if (name == "silent")
        c.kind = Kind::silent;
    else if (name == "busy")
        c.kind = Kind::busy;
    else if (name == "announce")
        c.kind = Kind::announce;
    else if (name == "audio")
        c.kind = Kind::audio;
    return c;
}
