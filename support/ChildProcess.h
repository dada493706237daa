#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// CLOCK_MONOTONIC milliseconds, the clock that dates the lines of a ChildProcess.
uint32_t monotonicMs();

// A program that a test runs beside itself: started with posix_spawn, its standard output read
// line by line on a thread of its own, each line stamped with the CLOCK_MONOTONIC milliseconds
// at which it was read (on Linux the clock of juce::Time::getMillisecondCounter).
class ChildProcess
{
public:
    struct Setup
    {
        // The program and its arguments; a program without a '/' is looked up on PATH.
        std::vector<std::string> command;

        // Standard input is a socket pair that writeLine feeds, rather than a pipe, so that a
        // write to a child that has already ended gives an error instead of SIGPIPE. Without it
        // the child reads /dev/null.
        bool writableInput = false;

        // Standard error goes to Handlers::onErrorText; without it the child shares ours.
        bool captureErrors = false;

        // Names of environment variables the child does not get.
        std::vector<std::string> unsetVariables;
    };

    // All of them run on the reader thread.
    struct Handlers
    {
        std::function<void (const std::string& line, uint32_t atMs)> onLine; // without its '\n'
        std::function<void (const char* text, size_t size)> onErrorText;
        std::function<void()> onEnd; // every output has closed: the child has ended or been killed
    };

    ChildProcess() = default;

    // Kills the child if it still runs and waits for the reader to finish.
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    // Starts the child once; empty when it runs, otherwise what failed.
    std::string start (Setup setup, Handlers handlers);

    // True from a successful start until the child has been seen to end or has been killed.
    bool isRunning() const { return pid > 0; }

    // The child's process id while it runs, for tests that signal it; -1 otherwise.
    pid_t processId() const { return pid; }

    // Writes one line to the child's standard input; false once the child no longer reads it.
    bool writeLine (const std::string& line);

    // The exit status once the child has ended by itself, after the reader has handled all it
    // printed; nothing when it has not ended within timeoutMs (it is then killed) or was ended
    // by a signal.
    std::optional<int> waitForExit (int timeoutMs);

private:
    void readOutput (int outFd, int errFd);
    void killAndReap();
    void joinReader();

    pid_t pid = -1;
    int inputFd = -1; // our end of the child's standard input
    std::thread reader;
    Handlers handlers;
};
