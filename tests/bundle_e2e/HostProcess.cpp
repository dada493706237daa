#include "HostProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

#ifndef FARROW_HOST_PATH
 #error "FARROW_HOST_PATH must name the console host binary"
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

void failTest (const std::string& message)
{
    [&message] { FAIL() << message; }();
}
} // namespace

HostProcess::HostProcess (const std::vector<std::string>& arguments)
{
    int outPipe[2] {};
    int errPipe[2] {};
    if (pipe2 (outPipe, O_CLOEXEC) != 0)
    {
        failTest (std::string ("pipe: ") + std::strerror (errno));
        return;
    }
    if (pipe2 (errPipe, O_CLOEXEC) != 0)
    {
        failTest (std::string ("pipe: ") + std::strerror (errno));
        close (outPipe[0]);
        close (outPipe[1]);
        return;
    }

    std::vector<std::string> command { FARROW_HOST_PATH };
    command.insert (command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : command)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    // Without a display the host stays headless, whatever the shell that started the tests has.
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0)
            environment.push_back (*e);
    environment.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
#endif
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    close (outPipe[1]);
    close (errPipe[1]);

    if (spawned != 0)
    {
        failTest (std::string ("cannot start ") + FARROW_HOST_PATH + ": " + std::strerror (spawned));
        pid = -1;
        close (outPipe[0]);
        close (errPipe[0]);
        return;
    }

    reader = std::thread ([this, out = outPipe[0], err = errPipe[0]] { readOutput (out, err); });
}

HostProcess::~HostProcess()
{
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
    if (reader.joinable())
        reader.join();
}

std::optional<int> HostProcess::waitForExit (int timeoutMs)
{
    if (pid <= 0)
        return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int status = 0;
    for (;;)
    {
        const pid_t done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            pid = -1;
            if (reader.joinable())
                reader.join();
            return std::nullopt;
        }
        usleep (10 * 1000);
    }
    pid = -1;

    // The pipes close when the host ends; the reader has everything once it returns.
    if (reader.joinable())
        reader.join();
    if (! WIFEXITED (status))
        return std::nullopt;
    return WEXITSTATUS (status);
}

std::vector<HostLine> HostProcess::lines() const
{
    std::lock_guard<std::mutex> hold (mutex);
    return outLines;
}

std::vector<HostLine> HostProcess::linesStartingWith (const std::string& prefix) const
{
    std::lock_guard<std::mutex> hold (mutex);
    std::vector<HostLine> found;
    for (const auto& line : outLines)
        if (line.text.compare (0, prefix.size(), prefix) == 0)
            found.push_back (line);
    return found;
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

void HostProcess::readOutput (int outFd, int errFd)
{
    std::string pending;
    pollfd fds[2] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
    int open = 2;
    char chunk[4096];

    while (open > 0)
    {
        if (poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (auto& entry : fds)
        {
            if (entry.fd < 0 || entry.revents == 0)
                continue;
            const auto n = read (entry.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                close (entry.fd);
                entry.fd = -1;
                --open;
                continue;
            }

            // Stamped as soon as read, so that a line's time is as close as can be to its print.
            const uint32_t now = monotonicMs();
            std::lock_guard<std::mutex> hold (mutex);
            if (entry.fd == errFd)
            {
                errText.append (chunk, static_cast<size_t> (n));
                continue;
            }
            pending.append (chunk, static_cast<size_t> (n));
            size_t lineEnd;
            while ((lineEnd = pending.find ('\n')) != std::string::npos)
            {
                outLines.push_back ({ pending.substr (0, lineEnd), now });
                pending.erase (0, lineEnd + 1);
            }
        }
    }
}
