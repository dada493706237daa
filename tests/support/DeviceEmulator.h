#pragma once

#include "ChildProcess.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One line that the device emulator printed: `KIND key=value key=value ...`.
struct EmulatorEvent
{
    std::string kind;
    std::map<std::string, std::string> fields;
    // When it happened, in CLOCK_MONOTONIC milliseconds (the clock of
    // juce::Time::getMillisecondCounter on Linux): the line's `at`, which for a received datagram
    // is its arrival in the kernel, so neither a late emulator nor a late reader moves it. A line
    // without `at` is dated when it was read.
    uint32_t atMs = 0;

    // The value of key, with %XX escapes decoded; empty when the line has no such key.
    std::string text (const std::string& key) const;

    // The value of key as an unsigned decimal number. A missing or non-numeric value fails the
    // current test and gives 0.
    uint64_t number (const std::string& key) const;

    // Parses one printed line; false for an empty line.
    static bool parse (const std::string& line, EmulatorEvent& event);
};

// Runs the device emulator in the device side of the test network (tools/testnet/testnet.sh)
// and follows what it prints. Only for tests that run inside the test network.
class DeviceEmulator
{
public:
    // Starts the emulator in $FARROW_TESTNET_DEVICE_NS through `ip netns exec` and waits for its
    // `ready` line; a start that prints no `ready` within 5 s fails the current test.
    explicit DeviceEmulator (std::vector<std::string> arguments);

    // Sends `quit`, waits up to 1 s for the emulator to end, then kills it.
    ~DeviceEmulator();

    DeviceEmulator (const DeviceEmulator&) = delete;
    DeviceEmulator& operator= (const DeviceEmulator&) = delete;

    // Writes one line to the emulator's standard input.
    void command (const std::string& line);

    // The first event of that kind (any kind when empty) that arrived after the last
    // clearEvents(), satisfies match (when given) and was not returned by an earlier waitFor;
    // nothing when none arrives within timeoutMs or the emulator has ended. match runs while the
    // runner's lock is held, so it must not call back into the runner.
    std::optional<EmulatorEvent> waitFor (const std::string& kind,
                                          std::function<bool (const EmulatorEvent&)> match = {},
                                          int timeoutMs = 3000);

    // Every event seen since the last clearEvents(), of that kind (all kinds when empty).
    std::vector<EmulatorEvent> events (const std::string& kind = {}) const;

    void clearEvents();

    // True once the emulator's output has ended (it quit, crashed or was killed).
    bool hasEnded() const;

    // The emulator's process (`ip netns exec` runs it in its own place), for tests that stop
    // and continue it; -1 once it has ended.
    pid_t processId() const { return child.processId(); }

private:
    struct Entry
    {
        EmulatorEvent event;
        bool returned = false;
    };

    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Entry> entries;
    bool ended = false;

    // Last, so that it is destroyed first: its reader has stopped before what it fills goes away.
    ChildProcess child;
};
