#include "VirtualDisplay.h"

#include "ChildProcess.h"

#include <X11/Xlib.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
constexpr int firstNumber = 1000;
constexpr int numberSpread = 4000;
constexpr int numbersTried = 64;

int carryOn (Display*, XErrorEvent*)
{
    return 0;
}

// A watchdog for a server that hangs on its way up, not a measure of how fast it starts.
constexpr auto startWatchdog = std::chrono::seconds (60);
constexpr int stopWatchdogMs = 10000;
} // namespace

const VirtualDisplay& VirtualDisplay::forThisProcess()
{
    static const VirtualDisplay display;
    return display;
}

VirtualDisplay::VirtualDisplay()
{
    // Processes that start side by side begin their search at different numbers; a number that
    // is taken all the same makes the server refuse it, and the next one is tried.
    const int start = firstNumber + static_cast<int> (getpid() % numberSpread);

    for (int i = 0; i < numbersTried; ++i)
    {
        if (startOn (start + i))
        {
            setenv ("DISPLAY", displayName.c_str(), 1);
            XSetErrorHandler (&carryOn);
            return;
        }

        if (! failure.empty())
            return;
    }

    failure = "no free display number from :" + std::to_string (start);
}

VirtualDisplay::~VirtualDisplay()
{
    // Asked rather than killed, so that the server removes its lock file and socket.
    if (server != nullptr && server->isRunning())
    {
        kill (server->processId(), SIGTERM);
        server->waitForExit (stopWatchdogMs);
    }
}

bool VirtualDisplay::startOn (int number)
{
    struct Start
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool ready = false;
        bool ended = false;
        std::string errors;
    };
    auto start = std::make_shared<Start>();

    ChildProcess::Setup setup;
    // With -displayfd the server writes its display number to standard output once it accepts
    // connections.
    setup.command = { "Xvfb", ":" + std::to_string (number), "-displayfd", "1",
                      "-screen", "0", "1280x1024x24", "-nolisten", "tcp" };
    setup.captureErrors = true;

    ChildProcess::Handlers handlers;
    handlers.onLine = [start] (const std::string&, uint32_t) {
        const std::lock_guard<std::mutex> hold (start->mutex);
        start->ready = true;
        start->changed.notify_all();
    };
    handlers.onErrorText = [start] (const char* text, size_t size) {
        const std::lock_guard<std::mutex> hold (start->mutex);
        start->errors.append (text, size);
    };
    handlers.onEnd = [start] {
        const std::lock_guard<std::mutex> hold (start->mutex);
        start->ended = true;
        start->changed.notify_all();
    };

    auto candidate = std::make_unique<ChildProcess>();
    const auto startError = candidate->start (std::move (setup), std::move (handlers));
    if (! startError.empty())
    {
        failure = "cannot start Xvfb (scripts/setup-deps.sh installs it): " + startError;
        return false;
    }

    std::unique_lock<std::mutex> hold (start->mutex);
    if (! start->changed.wait_for (hold, startWatchdog, [&] { return start->ready || start->ended; }))
    {
        failure = "Xvfb did not come up on :" + std::to_string (number) + ": " + start->errors;
        return false;
    }

    if (start->ready)
    {
        server = std::move (candidate);
        displayName = ":" + std::to_string (number);
        return true;
    }

    // A server that found the number taken says so; anything else is a failure to report.
    if (start->errors.find ("already active") == std::string::npos)
        failure = "Xvfb ended on :" + std::to_string (number) + ": " + start->errors;

    return false;
}
