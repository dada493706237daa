/*
 * Checks the exact wording statusText gives for each transport state, the interface count and the
 * connection description. Only Searching shows the count, and the cases carry it up to the full
 * uint32_t range. A non-empty description is appended after " | " whatever the state, and an empty
 * one adds nothing.
 */
#include <gtest/gtest.h>

#include "engine/StatusText.h"

namespace
{
// Each case gives the inputs to statusText with the exact text it must return. An empty
// description means the expected text has no separator.
struct StatusCase
{
    TransportState state;
    uint32_t interfaceCount;
    const char* description;
    const char* expected;
};

class StatusText : public ::testing::TestWithParam<StatusCase>
{
};

// The comparison is as juce::String, so any change to spacing, separators or wording fails.
TEST_P (StatusText, IsExactlyTheSystemsText)
{
    const auto& c = GetParam();
    EXPECT_EQ (statusText (c.state, c.interfaceCount, c.description), juce::String (c.expected));
}

INSTANTIATE_TEST_SUITE_P (
    States, StatusText,
    ::testing::Values (
        StatusCase { TransportState::Searching, 0, "", "Searching on 0 IPv4 interface(s)" },
        StatusCase { TransportState::Searching, 2, "", "Searching on 2 IPv4 interface(s)" },
        StatusCase { TransportState::Searching, 4294967295u, "",
                     "Searching on 4294967295 IPv4 interface(s)" },
        StatusCase { TransportState::Connecting, 1, "", "Connecting" },
        StatusCase { TransportState::Connected, 1, "Farrow-00A1F3 @ 10.0.0.7",
                     "Connected | Farrow-00A1F3 @ 10.0.0.7" },
        StatusCase { TransportState::DirectionBusy, 1, "",
                     "Device direction is in use by another instance" },
        StatusCase { TransportState::DirectionBusy, 1, "D",
                     "Device direction is in use by another instance | D" },
        StatusCase { TransportState::SocketError, 0, "", "UDP socket error; retrying" },
        // Right after a reset the description of the old connection may still be read.
        StatusCase { TransportState::Searching, 1, "Farrow-00A1F3 @ 10.0.0.7",
                     "Searching on 1 IPv4 interface(s) | Farrow-00A1F3 @ 10.0.0.7" }));
} // namespace
