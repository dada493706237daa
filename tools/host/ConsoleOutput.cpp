/*
 * Writes whole lines to stdout and stderr under one shared mutex, so lines from the message and
 * processing threads never interleave, and formats values for those lines.
 */
#include "ConsoleOutput.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace host
{
namespace
{
std::mutex& consoleLock()
{
    // As a function-local static, the mutex is constructed on first use from whichever thread
    // calls first.
    static std::mutex lock;
    return lock;
}
} // namespace

void printLine (const juce::String& line)
{
    const std::lock_guard<std::mutex> hold (consoleLock());
    std::fputs ((line + "\n").toRawUTF8(), stdout);
    // Tests follow the output while the host runs, so nothing waits in a buffer.
    std::fflush (stdout);
}

void printError (const juce::String& message)
{
    const std::lock_guard<std::mutex> hold (consoleLock());
    std::fputs (("error: " + message + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String decibelsText (float linear)
{
    // The negated comparison also sends zero, negative values and NaN to "-inf".
    if (! (linear > 0.0f))
        return "-inf";
    // Example: 0.5 gives -6.02.
    return juce::String (20.0 * std::log10 ((double) linear), 2);
}

juce::String monotonicMillisecondsText()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return juce::String (std::chrono::duration<double, std::milli> (now).count(), 3);
}
} // namespace host
