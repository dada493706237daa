#pragma once

#include <cstdint>
#include <string>

// One line of the emulator's standard input.
struct EmulatorCommand
{
    enum class Kind
    {
        none,      // an empty line
        invalid,
        restart,   // new random session, directions free, sequence from the start
        session,   // number: the new session
        silent,    // on
        busy,      // on
        announce,  // on
        audio,     // on
        garbage,   // number: datagrams per target and port
        flood,     // number: random datagrams a second to each target, 0 stops
        quit
    };

    Kind kind = Kind::none;
    uint32_t number = 0;
    bool on = false;
    std::string word; // the command's name as written, for the event line

    static EmulatorCommand parse (const std::string& line);
};
