#pragma once

#include "ChildProcess.h"
#include "HostLine.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Runs the console host (farrow_host) as a child process in this process's network namespace,
// which must be a test network, and follows what it prints. The host never sees the display of
// the shell that started the tests; with Display::virtualScreen it gets one of its own.
class HostProcess
{
public:
    enum class Display
    {
        none,
        virtualScreen // under xvfb-run, the host in turn under timeout(1)
    };

    // Starts the host with these arguments (the bundle first); a start that fails fails the
    // current test.
    explicit HostProcess (const std::vector<std::string>& arguments, Display display = Display::none);

    // The same for another program that prints what the console host prints (the Windows host,
    // through the script that runs it under Wine).
    HostProcess (const std::string& program, const std::vector<std::string>& arguments,
                 Display display = Display::none);

    HostProcess (const HostProcess&) = delete;
    HostProcess& operator= (const HostProcess&) = delete;

    // The host's exit status once it has ended by itself; nothing when it has not ended within
    // timeoutMs (it is then killed) or was ended by a signal. Later calls give the same answer.
    // The time limit is a watchdog for a hang, not a judgement of speed.
    std::optional<int> waitForExit (int timeoutMs = 240000);

    // Every line printed to standard output so far.
    std::vector<HostLine> lines() const;

    // The lines of standard output whose first word is this one, in order.
    std::vector<HostLine> linesOf (const std::string& word) const;

    // The text of the first line with this first word whose fields hold every key=value given;
    // empty when there is none.
    std::string find (const std::string& word, const std::map<std::string, std::string>& wanted = {}) const;

    // Everything printed on both outputs so far, for failure messages and for what the host
    // reports on standard error.
    std::string transcript() const;

private:
    mutable std::mutex mutex;
    std::vector<HostLine> outLines;
    std::string errText;
    bool waited = false;
    std::optional<int> exitStatus;

    // Last, so that it is destroyed first: a host still running is killed, and its reader has
    // stopped before what it fills goes away.
    ChildProcess child;
};

// Whether xvfb-run is there for Display::virtualScreen.
bool haveVirtualDisplay();
