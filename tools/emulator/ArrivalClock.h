#pragma once

#include <cstdint>

// The kernel stamps a datagram's arrival on the wall clock (CLOCK_REALTIME), while the events
// are dated on the monotonic clock. A time service may be slewing the wall clock against the
// monotonic one, by far more than a few parts per million while it corrects an offset, so an
// offset read when the datagram is read, long after it arrived, misplaces the arrival by that
// rate times the wait. This moves a stamp back by its age on the wall clock, scaled by the rate
// of the monotonic clock against the wall clock measured over the last second or two.
class ArrivalClock
{
public:
    struct Reading
    {
        int64_t wallNs = 0;
        int64_t monotonicNs = 0;
    };

    // Both clocks read together (the monotonic clock on either side of the wall clock).
    static Reading readNow();

    // Keeps a reading for measuring the rate; the first one should come well before the first
    // stamp (when the socket is bound).
    void note (const Reading& reading);

    // The arrival on the monotonic clock of a datagram stamped wallStampNs, given a reading of
    // both clocks taken now, which it then notes.
    int64_t monotonicOf (int64_t wallStampNs, const Reading& now);

    // The rate of the monotonic clock against the wall clock since the reference reading, or
    // 1 when the span is too short (under 100 ms) or implausible to measure it by.
    static double rateBetween (const Reading& reference, const Reading& now);

private:
    static constexpr int64_t refreshNs = 1000000000;
    Reading older, newer; // readings at least refreshNs apart; wallNs 0 while not taken
};
