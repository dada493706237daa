/*
 * Starts the device emulator in the test network's device namespace as a child process and turns
 * each line it prints into an EmulatorEvent. The child's reader calls onLine and onEnd, which
 * append to entries or set ended under the mutex and wake the condition variable. waitFor, events
 * and clearEvents read the same list under that lock. waitFor marks what it returns, so each event
 * is handed out at most once, and the constructor itself consumes the ready event.
 */
#include "DeviceEmulator.h"

#include "EventText.h"
#include "FailTest.h"
#include "TestNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#ifndef FARROW_DEVICE_EMULATOR_PATH
 #error "FARROW_DEVICE_EMULATOR_PATH must name the emulator binary"
#endif

std::string EmulatorEvent::text (const std::string& key) const
{
    const auto found = fields.find (key);
    return found != fields.end() ? decodeEventValue (found->second) : std::string();
}

uint64_t EmulatorEvent::number (const std::string& key) const
{
    // Only plain digits pass, so strtoull never sees a sign, a blank or a letter; an empty value
    // or a missing key fails the current test as well as giving 0.
    const auto found = fields.find (key);
    if (found == fields.end() || found->second.empty()
        || found->second.find_first_not_of ("0123456789") != std::string::npos)
    {
        ADD_FAILURE() << "emulator event '" << kind << "' has no number under '" << key << "'";
        return 0;
    }
    return std::strtoull (found->second.c_str(), nullptr, 10);
}

bool EmulatorEvent::parse (const std::string& line, EmulatorEvent& event)
{
    event = {};
    size_t position = 0;
    bool first = true;

    // Words are split on spaces, with runs of spaces skipped. The first word is the kind; each
    // later one is split at its first '=' into key and value. A bare word becomes a key with an
    // empty value, and a repeated key keeps its last value.
    while (position < line.size())
    {
        const auto start = line.find_first_not_of (' ', position);
        if (start == std::string::npos)
            break;
        auto end = line.find (' ', start);
        if (end == std::string::npos)
            end = line.size();
        const auto word = line.substr (start, end - start);
        position = end;

        if (first)
        {
            event.kind = word;
            first = false;
            continue;
        }
        const auto equals = word.find ('=');
        if (equals == std::string::npos)
            event.fields[word] = {};
        else
            event.fields[word.substr (0, equals)] = word.substr (equals + 1);
    }
    return ! event.kind.empty();
}

DeviceEmulator::DeviceEmulator (std::vector<std::string> arguments)
{
    const auto ns = testnet::deviceNamespace();
    if (ns.empty())
    {
        failTest ("the device emulator runs only inside the test network "
                  "(FARROW_TESTNET_DEVICE_NS is not set)");
        // Marking it ended makes every waitFor return nothing at once instead of waiting out its
        // time-out.
        ended = true;
        return;
    }

    ChildProcess::Setup setup;
    setup.command = { "ip", "netns", "exec", ns, FARROW_DEVICE_EMULATOR_PATH };
    setup.command.insert (setup.command.end(), arguments.begin(), arguments.end());
    setup.writableInput = true;

    ChildProcess::Handlers handlers;
    handlers.onLine = [this] (const std::string& line, uint32_t atMs) {
        EmulatorEvent event;
        if (! EmulatorEvent::parse (line, event))
            return;
        // An explicit at field wins over the time the reader got the line; a non-numeric at parses
        // as its leading digits, or 0 when there are none.
        const auto at = event.fields.find ("at");
        event.atMs = at != event.fields.end()
                         ? static_cast<uint32_t> (std::strtoull (at->second.c_str(), nullptr, 10))
                         : atMs;

        {
            std::lock_guard<std::mutex> hold (mutex);
            entries.push_back ({ std::move (event), false });
        }
        arrived.notify_all();
    };
    handlers.onEnd = [this] {
        {
            std::lock_guard<std::mutex> hold (mutex);
            ended = true;
        }
        arrived.notify_all();
    };

    const auto error = child.start (std::move (setup), std::move (handlers));
    if (! error.empty())
    {
        failTest ("cannot start the device emulator: " + error);
        ended = true;
        return;
    }

    // Matching the ready line marks it returned, so a later waitFor for ready will not get it
    // again.
    if (! waitFor ("ready", {}, 5000))
    {
        std::string printed;
        for (const auto& e : events())
        {
            printed += "\n  " + e.kind;
            for (const auto& [key, value] : e.fields)
                printed += " " + key + "=" + e.text (key);
        }
        failTest ("the device emulator printed no 'ready' within 5 s" + (printed.empty() ? std::string() : "; it said:" + printed));
    }
}

DeviceEmulator::~DeviceEmulator()
{
    // Only a running child is told to quit; once it has ended nothing is written.
    if (child.isRunning())
    {
        command ("quit");
        child.waitForExit (1000); // kills it when it has not ended by then
    }
}

void DeviceEmulator::command (const std::string& line)
{
    child.writeLine (line); // false once the emulator has ended; waitFor will tell
}

std::optional<EmulatorEvent> DeviceEmulator::waitFor (const std::string& kind,
                                                      std::function<bool (const EmulatorEvent&)> match,
                                                      int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> hold (mutex);

    for (;;)
    {
        for (auto& entry : entries)
        {
            if (entry.returned || (! kind.empty() && entry.event.kind != kind))
                continue;
            if (match && ! match (entry.event))
                continue;
            entry.returned = true;
            return entry.event;
        }

        // Checked only after the scan, so events that came in before the end are still handed out
        // after the emulator has ended.
        if (ended)
            return std::nullopt;
        if (arrived.wait_until (hold, deadline) == std::cv_status::timeout)
        {
            // One last look: an event may have come in with the time-out.
            for (auto& entry : entries)
                if (! entry.returned && (kind.empty() || entry.event.kind == kind)
                    && (! match || match (entry.event)))
                {
                    entry.returned = true;
                    return entry.event;
                }
            return std::nullopt;
        }
    }
}

std::vector<EmulatorEvent> DeviceEmulator::events (const std::string& kind) const
{
    std::lock_guard<std::mutex> hold (mutex);
    std::vector<EmulatorEvent> result;
    for (const auto& entry : entries)
        if (kind.empty() || entry.event.kind == kind)
            result.push_back (entry.event);
    return result;
}

// Dropping the entries also drops their returned marks; events that arrive afterwards start a
// fresh list.
void DeviceEmulator::clearEvents()
{
    std::lock_guard<std::mutex> hold (mutex);
    entries.clear();
}

bool DeviceEmulator::hasEnded() const
{
    std::lock_guard<std::mutex> hold (mutex);
    return ended;
}
