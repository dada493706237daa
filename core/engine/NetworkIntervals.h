#pragma once

#include <cstdint>

// The network thread's timers. Times are readings of juce::Time::getMillisecondCounter, which
// wraps at 2^32; every age is the unsigned difference of two readings, so the tests stay right
// across the wrap.
namespace networkIntervals
{
constexpr uint32_t discoveryMs = 1000;     // Discover broadcast
constexpr uint32_t claimMs = 1000;         // Claim to the connected device while active
constexpr uint32_t rescanMs = 5000;        // rebuild of the interface sockets
constexpr uint32_t deviceTimeoutMs = 3500; // no accepted ClaimReply for this long drops the device
constexpr uint32_t audioStallMs = 500;     // no decoded OpusAudio for this long ends the stream
constexpr uint32_t deviceExpiryMs = 5000;  // an unseen device leaves the list

constexpr int mainWaitMs = 2;              // the one wait of a loop turn
constexpr int bindRetryPauseMs = 500;      // after the main socket could not be bound
constexpr int cycleEndPauseMs = 100;       // after an error on the main socket

// Milliseconds from then to now, modulo 2^32.
constexpr uint32_t ageOf (uint32_t now, uint32_t then) noexcept
{
    return now - then;
}

// An interval is due once the age reaches it.
constexpr bool isDue (uint32_t now, uint32_t since, uint32_t interval) noexcept
{
    return ageOf (now, since) >= interval;
}

// A "last done" time that makes the interval due at once.
constexpr uint32_t dueNow (uint32_t now, uint32_t interval) noexcept
{
    return now - interval;
}
} // namespace networkIntervals
