#include <gtest/gtest.h>

#include "editor/CounterLine.h"

namespace
{
TEST (CounterLine, WritesEveryCounterInOrderWithItsLabel)
{
    constexpr uint32_t max = 4294967295u;

    const struct
    {
        TrafficCounts counts;
        const char* expected;
    } cases[] = {
        { {}, "TX 0   RX 0   Lost 0   Drop 0   Under 0   Trim 0   IO 0" },
        // Distinct values catch two counters swapped or a label attached to the wrong number.
        { { 1, 20, 300, 4000, 50000, 600000, 7000000 },
          "TX 1   RX 20   Lost 300   Drop 4000   Under 50000   Trim 600000   IO 7000000" },
        // The top of the range must stay unsigned: no sign, no grouping.
        { { max, 0, 0, 0, 0, 0, max },
          "TX 4294967295   RX 0   Lost 0   Drop 0   Under 0   Trim 0   IO 4294967295" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (buildCounterLine (c.counts), juce::String (c.expected));
}
} // namespace
