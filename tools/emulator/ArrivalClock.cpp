#include "ArrivalClock.h"

#include <time.h>

namespace
{
int64_t read (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return static_cast<int64_t> (t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

ArrivalClock::Reading ArrivalClock::readNow()
{
    const auto before = read (CLOCK_MONOTONIC);
    const auto wall = read (CLOCK_REALTIME);
    const auto after = read (CLOCK_MONOTONIC);
    return { wall, before + (after - before) / 2 };
}

double ArrivalClock::rateBetween (const Reading& reference, const Reading& now)
{
    const auto wallSpan = now.wallNs - reference.wallNs;
    const auto monotonicSpan = now.monotonicNs - reference.monotonicNs;
    if (reference.wallNs == 0 || wallSpan < 100000000 || monotonicSpan <= 0)
        return 1.0;

    const auto rate = static_cast<double> (monotonicSpan) / static_cast<double> (wallSpan);
    // A step of the wall clock is no rate: then the plain offset is the best there is.
    return rate > 0.9 && rate < 1.1 ? rate : 1.0;
}

void ArrivalClock::note (const Reading& reading)
{
    if (newer.wallNs == 0)
        newer = reading;
    else if (reading.monotonicNs - newer.monotonicNs >= refreshNs)
    {
        older = newer;
        newer = reading;
    }
}

int64_t ArrivalClock::monotonicOf (int64_t wallStampNs, const Reading& now)
{
    // The older reading spans one to two seconds once there is one.
    const auto rate = rateBetween (older.wallNs != 0 ? older : newer, now);
    note (now);
    const auto ageOnWall = static_cast<double> (now.wallNs - wallStampNs);
    return now.monotonicNs - static_cast<int64_t> (ageOnWall * rate);
}
