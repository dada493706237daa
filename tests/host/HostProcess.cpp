#include "HostProcess.h"

#include "FailTest.h"

#include <unistd.h>

#ifndef FARROW_HOST_PATH
 #error "FARROW_HOST_PATH must name the console host binary"
#endif

namespace
{
constexpr const char* xvfbRun = "/usr/bin/xvfb-run";

// xvfb-run outlives a host killed under it, and so does its X server: under it the host runs
// under timeout(1), which ends a host that hangs (status 124) so that xvfb-run can clean up.
// A watchdog for a hang only, well inside waitForExit's default: the slowest run here takes a
// few seconds on a quiet machine, and a busy one or a sanitizer kind makes that many times more.
constexpr const char* hostWatchdogSeconds = "180";
std::vector<std::string> commandFor (const std::string& program, HostProcess::Display display)
{
    if (display == HostProcess::Display::none)
        return { program };

    // xvfb-run -a takes the first free display number from the one given; starting from a
    // number of our own keeps tests that run side by side from racing for the same one.
    const int firstDisplay = 100 + static_cast<int> (getpid() % 800);
    return { xvfbRun, "-a", "-n", std::to_string (firstDisplay), "/usr/bin/timeout", "-k", "5", hostWatchdogSeconds, program };
}
} // namespace

bool haveVirtualDisplay()
{
    return access (xvfbRun, X_OK) == 0;
}

HostProcess::HostProcess (const std::vector<std::string>& arguments, Display display)
    : HostProcess (FARROW_HOST_PATH, arguments, display)
{
}

HostProcess::HostProcess (const std::string& program, const std::vector<std::string>& arguments, Display display)
{
    ChildProcess::Setup setup;
    setup.command = commandFor (program, display);
    setup.command.insert (setup.command.end(), arguments.begin(), arguments.end());
    setup.captureErrors = true;
    setup.unsetVariables = { "DISPLAY" };
    const auto started = setup.command.front();

    ChildProcess::Handlers handlers;
    handlers.onLine = [this] (const std::string& line, uint32_t atMs) {
        // A Windows program's lines end in CR LF.
        const bool crlf = ! line.empty() && line.back() == '\r';
        std::lock_guard<std::mutex> hold (mutex);
        outLines.push_back ({ crlf ? line.substr (0, line.size() - 1) : line, atMs });
    };
    handlers.onErrorText = [this] (const char* text, size_t size) {
        std::lock_guard<std::mutex> hold (mutex);
        errText.append (text, size);
    };

    const auto error = child.start (std::move (setup), std::move (handlers));
    if (! error.empty())
        failTest ("cannot start " + started + ": " + error);
}

std::optional<int> HostProcess::waitForExit (int timeoutMs)
{
    if (! waited)
    {
        exitStatus = child.waitForExit (timeoutMs);
        waited = true;
    }
    return exitStatus;
}

std::vector<HostLine> HostProcess::lines() const
{
    std::lock_guard<std::mutex> hold (mutex);
    return outLines;
}

std::vector<HostLine> HostProcess::linesOf (const std::string& word) const
{
    std::lock_guard<std::mutex> hold (mutex);
    std::vector<HostLine> found;
    for (const auto& line : outLines)
        if (line.word() == word)
            found.push_back (line);
    return found;
}

std::string HostProcess::find (const std::string& word, const std::map<std::string, std::string>& wanted) const
{
    std::lock_guard<std::mutex> hold (mutex);
    for (const auto& line : outLines)
        if (line.matches (word, wanted))
            return line.text;
    return {};
}

std::string HostProcess::transcript() const
{
    std::lock_guard<std::mutex> hold (mutex);
    std::string text;
    for (const auto& line : outLines)
        text += "  " + line.text + "\n";
    if (! errText.empty())
        text += "standard error:\n" + errText;
    return text;
}
