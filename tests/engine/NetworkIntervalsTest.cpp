/*
 * Tests that isDue compares the unsigned age, now minus since, against an interval, so that ages
 * reaching across the wrap of the 32-bit millisecond counter still count correctly. It also tests
 * that dueNow picks a reference time that makes an interval due at once. Each pair of cases pins
 * the boundary: one millisecond short of the interval is not due, and exactly the interval is due.
 */
#include <gtest/gtest.h>

#include "engine/NetworkIntervals.h"

namespace
{
using namespace networkIntervals;

// Takes a timestamp the given number of milliseconds before the counter returns to 0.
constexpr uint32_t beforeWrap (uint32_t ms)
{
    // Unsigned subtraction from zero wraps modulo 2^32, so beforeWrap (200) is 4294967096.
    return 0u - ms;
}

struct DueCase
{
    uint32_t since;
    uint32_t now;
    uint32_t interval;
    bool due;
};

class IntervalIsDue : public ::testing::TestWithParam<DueCase>
{
};

TEST_P (IntervalIsDue, ComparesTheUnsignedAge)
{
    const auto& c = GetParam();
    EXPECT_EQ (isDue (c.now, c.since, c.interval), c.due);
}

INSTANTIATE_TEST_SUITE_P (
    AcrossTheWrap, IntervalIsDue,
    ::testing::Values (
        // A claim sent 200 ms before the counter wrapped is due again 800 ms after the wrap.
        DueCase { beforeWrap (200), 799, claimMs, false },
        DueCase { beforeWrap (200), 800, claimMs, true },
        DueCase { 1000, 1999, discoveryMs, false },
        DueCase { 1000, 2000, discoveryMs, true },
        DueCase { beforeWrap (1), deviceTimeoutMs - 2, deviceTimeoutMs, false },
        DueCase { beforeWrap (1), deviceTimeoutMs - 1, deviceTimeoutMs, true },
        DueCase { beforeWrap (4000), 999, rescanMs, false },
        DueCase { beforeWrap (4000), 1000, rescanMs, true },
        DueCase { beforeWrap (250), 249, audioStallMs, false },
        DueCase { beforeWrap (250), 250, audioStallMs, true },
        // A reading just after the reference is young, not 2^32 - 1 ms old in the other sense.
        DueCase { 5, 5, claimMs, false }));

TEST (DueNow, MakesTheIntervalDueAtOnceEvenRightAfterTheWrap)
{
    for (const uint32_t now : { 0u, 10u, 999u, 1000u, beforeWrap (1) })
    {
        const auto since = dueNow (now, claimMs);
        EXPECT_TRUE (isDue (now, since, claimMs)) << now;
        // One millisecond earlier is not yet due, so the reference is exactly the interval back,
        // not further.
        EXPECT_FALSE (isDue (now - 1, since, claimMs)) << now;
    }

    // 300 minus the 1000 ms discovery interval wraps to 2^32 - 700.
    EXPECT_EQ (dueNow (300, discoveryMs), beforeWrap (700));
}
} // namespace
