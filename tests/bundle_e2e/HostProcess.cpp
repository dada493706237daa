/*
 * Starts the console host as a child process, recording its standard output as timestamped lines
 * and its standard error as raw text. The handlers fill these from the child's reader while tests
 * call the accessors, so every access holds the mutex.
 */
#include "HostProcess.h"

#include "FailTest.h"

#ifndef FARROW_HOST_PATH
 #error "FARROW_HOST_PATH must name the console host binary"
#endif

HostProcess::HostProcess (const std::vector<std::string>& arguments)
{
    ChildProcess::Setup setup;
    setup.command = { FARROW_HOST_PATH };
    setup.command.insert (setup.command.end(), arguments.begin(), arguments.end());
    setup.captureErrors = true;
    // Without a display the host stays headless, whatever the shell that started the tests has.
    setup.unsetVariables = { "DISPLAY" };

    ChildProcess::Handlers handlers;
    // Each line carries the time it was read, so tests can order it against emulator events.
    handlers.onLine = [this] (const std::string& line, uint32_t atMs) {
        std::lock_guard<std::mutex> hold (mutex);
        outLines.push_back ({ line, atMs });
    };
    handlers.onErrorText = [this] (const char* text, size_t size) {
        std::lock_guard<std::mutex> hold (mutex);
        errText.append (text, size);
    };

    const auto error = child.start (std::move (setup), std::move (handlers));
    if (! error.empty())
        failTest (std::string ("cannot start ") + FARROW_HOST_PATH + ": " + error);
}

std::optional<int> HostProcess::waitForExit (int timeoutMs)
{
    return child.waitForExit (timeoutMs);
}

std::vector<HostLine> HostProcess::lines() const
{
    std::lock_guard<std::mutex> hold (mutex);
    // Returns a copy, so callers can iterate while the reader keeps appending.
    return outLines;
}

std::vector<HostLine> HostProcess::linesStartingWith (const std::string& prefix) const
{
    std::lock_guard<std::mutex> hold (mutex);
    std::vector<HostLine> found;
    // An empty prefix matches every line.
    for (const auto& line : outLines)
        if (line.text.compare (0, prefix.size(), prefix) == 0)
            found.push_back (line);
    return found;
}

std::string HostProcess::transcript() const
{
    std::lock_guard<std::mutex> hold (mutex);
    std::string text;
    // Each line is indented by two spaces so that it stands apart inside a failure message.
    for (const auto& line : outLines)
        text += "  " + line.text + "\n";
    if (! errText.empty())
        text += "standard error:\n" + errText;
    return text;
}
