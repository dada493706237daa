#include "DeviceEmulator.h"

#include "TestNetwork.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

#ifndef FARROW_DEVICE_EMULATOR_PATH
 #error "FARROW_DEVICE_EMULATOR_PATH must name the emulator binary"
#endif

namespace
{
uint32_t monotonicMs()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    const auto micros = static_cast<int64_t> (t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    return static_cast<uint32_t> (micros / 1000);
}

// FAIL() only works in a function returning void; a constructor needs it wrapped.
void failTest (const std::string& message)
{
    [&message] { FAIL() << message; }();
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string unescape (const std::string& value)
{
    std::string out;
    out.reserve (value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] == '%' && i + 2 < value.size())
        {
            const int high = hexDigit (value[i + 1]);
            const int low = hexDigit (value[i + 2]);
            if (high >= 0 && low >= 0)
            {
                out.push_back (static_cast<char> (high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back (value[i]);
    }
    return out;
}
} // namespace

std::string EmulatorEvent::text (const std::string& key) const
{
    const auto found = fields.find (key);
    return found != fields.end() ? unescape (found->second) : std::string();
}

uint64_t EmulatorEvent::number (const std::string& key) const
{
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
        ended = true;
        return;
    }

    // Standard input is a socket pair rather than a pipe, so that a write to an emulator that
    // has already ended gives an error instead of SIGPIPE.
    int inputPair[2] {};
    int outputPipe[2] {};
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0)
    {
        failTest (std::string ("socketpair: ") + std::strerror (errno));
        ended = true;
        return;
    }
    if (pipe2 (outputPipe, O_CLOEXEC) != 0)
    {
        failTest (std::string ("pipe: ") + std::strerror (errno));
        close (inputPair[0]);
        close (inputPair[1]);
        ended = true;
        return;
    }

    std::vector<std::string> command { "ip", "netns", "exec", ns, FARROW_DEVICE_EMULATOR_PATH };
    command.insert (command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : command)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, inputPair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, outputPipe[1], STDOUT_FILENO);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // The test's own sockets must not live on in the emulator and keep their ports taken.
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
#endif
    const int spawned = posix_spawnp (&pid, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    close (inputPair[1]);
    close (outputPipe[1]);
    inputFd = inputPair[0];
    outputFd = outputPipe[0];

    if (spawned != 0)
    {
        failTest (std::string ("cannot start the device emulator: ") + std::strerror (spawned));
        pid = -1;
        close (outputFd);
        outputFd = -1;
        ended = true;
        return;
    }

    reader = std::thread ([this] { readOutput(); });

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
    if (pid > 0)
    {
        command ("quit");

        bool exited = false;
        for (int i = 0; i < 100 && ! exited; ++i)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                exited = true;
            else
                usleep (10 * 1000);
        }
        if (! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    if (inputFd >= 0)
        close (inputFd);
    if (reader.joinable())
        reader.join();
    if (outputFd >= 0)
        close (outputFd);
}

void DeviceEmulator::command (const std::string& line)
{
    if (inputFd < 0)
        return;

    const auto text = line + "\n";
    size_t written = 0;
    while (written < text.size())
    {
        const auto n = send (inputFd, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the emulator has ended; waitFor will tell
        written += static_cast<size_t> (n);
    }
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

void DeviceEmulator::readOutput()
{
    std::string pending;
    char chunk[4096];

    for (;;)
    {
        const auto n = read (outputFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;

        pending.append (chunk, static_cast<size_t> (n));
        size_t lineEnd;
        while ((lineEnd = pending.find ('\n')) != std::string::npos)
        {
            const auto line = pending.substr (0, lineEnd);
            pending.erase (0, lineEnd + 1);

            EmulatorEvent event;
            if (! EmulatorEvent::parse (line, event))
                continue;
            event.atMs = monotonicMs();

            {
                std::lock_guard<std::mutex> hold (mutex);
                entries.push_back ({ std::move (event), false });
            }
            arrived.notify_all();
        }
    }

    {
        std::lock_guard<std::mutex> hold (mutex);
        ended = true;
    }
    arrived.notify_all();
}
