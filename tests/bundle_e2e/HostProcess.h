#pragma once

#include "ChildProcess.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One line that the console host printed, with the time it was read.
struct HostLine
{
    std::string text;
    uint32_t atMs = 0; // CLOCK_MONOTONIC milliseconds, the clock of EmulatorEvent::atMs
};

// Runs the console host (farrow_host) as a child process in this process's network namespace,
// which must be the host side of the test network, and follows what it prints.
class HostProcess
{
public:
    // Starts the host with these arguments; a start that fails fails the current test.
    explicit HostProcess (const std::vector<std::string>& arguments);

    HostProcess (const HostProcess&) = delete;
    HostProcess& operator= (const HostProcess&) = delete;

    // The host's exit status once it has ended by itself; nothing when it has not ended within
    // timeoutMs (it is then killed) or was ended by a signal.
    std::optional<int> waitForExit (int timeoutMs);

    // Every line printed to standard output so far.
    std::vector<HostLine> lines() const;

    // The lines of standard output that start with prefix, in order.
    std::vector<HostLine> linesStartingWith (const std::string& prefix) const;

    // Everything printed on both outputs so far, for failure messages.
    std::string transcript() const;

private:
    mutable std::mutex mutex;
    std::vector<HostLine> outLines;
    std::string errText;

    // Last, so that it is destroyed first: a host still running is killed, and its reader has
    // stopped before what it fills goes away.
    ChildProcess child;
};
