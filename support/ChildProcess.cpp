/*
 * Runs a helper program next to a test and feeds its output back through callbacks. start builds
 * argv, a filtered environment and the child's standard streams, spawns the child, then hands the
 * read ends of stdout and stderr to a reader thread. That thread runs readOutput until every
 * output has closed, and the callbacks in handlers run on it. waitForExit or the destructor must
 * join the reader before the object goes away, and each reaps the child first so that the outputs
 * close.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

uint32_t monotonicMs()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    const auto micros = static_cast<int64_t> (t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    return static_cast<uint32_t> (micros / 1000);
}

namespace
{
std::string failed (const char* call, int error)
{
    return std::string (call) + ": " + std::strerror (error);
}

void closeBoth (int (&fds)[2])
{
    for (auto& fd : fds)
        if (fd >= 0)
        {
            close (fd);
            fd = -1;
        }
}

void writeAll (int fd, const char* text, size_t size)
{
    // Stops quietly on an error or a zero-byte write; the unwritten rest is dropped.
    while (size > 0)
    {
        const auto n = ::write (fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<size_t> (n);
    }
}

bool isUnset (const char* entry, const std::vector<std::string>& names)
{
    // The name must be followed by '=', so the name "PATH" removes "PATH=/bin" but keeps
    // "PATHEXT=x".
    for (const auto& name : names)
        if (std::strncmp (entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
            return true;
    return false;
}
} // namespace

ChildProcess::~ChildProcess()
{
    // The child is killed first: only once it is gone do its outputs close, letting the reader's
    // poll end so that the join below cannot block.
    if (pid > 0)
        killAndReap();
    if (inputFd >= 0)
        close (inputFd);
    joinReader();
}

std::string ChildProcess::start (Setup setup, Handlers newHandlers)
{
    // Refuses while a child runs or a reader thread has not been joined, and when the command is
    // empty.
    if (pid > 0 || reader.joinable() || setup.command.empty())
        return "nothing to start";

    int inputPair[2] { -1, -1 };
    int outPipe[2] { -1, -1 };
    int errPipe[2] { -1, -1 };
    // Without writableInput the pair stays {-1, -1}, so the closeBoth calls and the checks below
    // skip it.
    if (setup.writableInput && socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0)
        return failed ("socketpair", errno);
    // Every descriptor is close-on-exec, so only the dup2 copies made for stdin, stdout and stderr
    // survive in the child.
    if (pipe2 (outPipe, O_CLOEXEC) != 0)
    {
        const int error = errno;
        closeBoth (inputPair);
        return failed ("pipe", error);
    }
    if (setup.captureErrors && pipe2 (errPipe, O_CLOEXEC) != 0)
    {
        const int error = errno;
        closeBoth (inputPair);
        closeBoth (outPipe);
        return failed ("pipe", error);
    }

    // These pointers reach into setup.command, which this call owns by value and which outlives
    // posix_spawnp.
    std::vector<char*> argv;
    for (auto& word : setup.command)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (! isUnset (*e, setup.unsetVariables))
            environment.push_back (*e);
    environment.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (setup.writableInput)
        posix_spawn_file_actions_adddup2 (&actions, inputPair[1], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
    if (setup.captureErrors)
        posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // The test's own sockets must not live on in the child and keep their ports taken.
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
#endif
    // posix_spawnp returns an error number rather than setting errno, so that number goes to
    // failed.
    const int spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);

    // The child's ends belong to the child alone: once it ends, our reads see the end of output.
    if (inputPair[1] >= 0)
        close (inputPair[1]);
    close (outPipe[1]);
    if (errPipe[1] >= 0)
        close (errPipe[1]);

    if (spawned != 0)
    {
        // pid may hold anything after a failed spawn, and isRunning and the destructor rely on it
        // being -1.
        pid = -1;
        if (inputPair[0] >= 0)
            close (inputPair[0]);
        close (outPipe[0]);
        if (errPipe[0] >= 0)
            close (errPipe[0]);
        return failed ("posix_spawn", spawned);
    }

    inputFd = inputPair[0];
    // handlers is stored before the thread starts because readOutput reads it from that thread.
    handlers = std::move (newHandlers);
    reader = std::thread ([this, out = outPipe[0], err = errPipe[0]] { readOutput (out, err); });
    return {};
}

bool ChildProcess::writeLine (const std::string& line)
{
    if (inputFd < 0)
        return false;

    const auto text = line + "\n";
    size_t written = 0;
    while (written < text.size())
    {
        // With MSG_NOSIGNAL a child that has closed its input gives EPIPE, so the call returns
        // false instead of raising SIGPIPE. The loop resends after a partial send.
        const auto n = send (inputFd, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t> (n);
    }
    return true;
}

std::optional<int> ChildProcess::waitForExit (int timeoutMs)
{
    if (pid <= 0)
        return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int status = 0;
    for (;;)
    {
        // WNOHANG with a 10 ms sleep polls against the deadline, so a timeoutMs of 500 gives about
        // 50 checks.
        const pid_t done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            killAndReap();
            joinReader();
            return std::nullopt;
        }
        usleep (10 * 1000);
    }
    // Cleared once reaped, so the destructor cannot signal a process id the system has since
    // reused.
    pid = -1;

    // The outputs close when the child ends; the reader has everything once it returns.
    joinReader();
    if (! WIFEXITED (status))
        return std::nullopt;
    return WEXITSTATUS (status);
}

void ChildProcess::killAndReap()
{
    // The blocking waitpid reaps the killed child so that no zombie is left.
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    pid = -1;
}

void ChildProcess::joinReader()
{
    if (reader.joinable())
        reader.join();
}

void ChildProcess::readOutput (int outFd, int errFd)
{
    std::string pending;
    pollfd fds[2] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } }; // poll passes over an fd of -1
    // Counts the outputs still open; the loop ends when each has reached end of file or failed.
    int open = errFd >= 0 ? 2 : 1;
    char chunk[4096];

    while (open > 0)
    {
        // A timeout of -1 blocks until data arrives or an output hangs up.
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
            // The second entry is stderr, which is passed on as raw chunks and never split into
            // lines.
            if (&entry == &fds[1])
            {
                if (handlers.onErrorText)
                    handlers.onErrorText (chunk, static_cast<size_t> (n));
                // Also into the test's own error output, where the test runner looks for
                // sanitizer reports and framework assertions of the child.
                writeAll (STDERR_FILENO, chunk, static_cast<size_t> (n));
                continue;
            }
            // Lines from one chunk share one stamp. The chunk "a\nb\nc" delivers "a" and "b" and
            // keeps "c" in pending. Text left there when output ends never reaches onLine.
            pending.append (chunk, static_cast<size_t> (n));
            size_t lineEnd;
            while ((lineEnd = pending.find ('\n')) != std::string::npos)
            {
                const auto line = pending.substr (0, lineEnd);
                pending.erase (0, lineEnd + 1);
                if (handlers.onLine)
                    handlers.onLine (line, now);
            }
        }
    }

    // Whatever made poll fail, the ends still open are ours to close.
    for (auto& entry : fds)
        if (entry.fd >= 0)
            close (entry.fd);

    // Runs last, after every output has been closed.
    if (handlers.onEnd)
        handlers.onEnd();
}
