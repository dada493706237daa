/*
 * Checks testnet::judge against a table of observed namespaces and interfaces, and expects a
 * reason exactly when a case is refused.
 */
#include <gtest/gtest.h>

#include "TestNetwork.h"

namespace
{
// Packs four octets into one IPv4 value with the first octet highest, e.g. ip (10, 200, 0, 1)
// gives 0x0AC80001.
constexpr uint32_t ip (uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}
} // namespace

TEST (TestNetworkGuard, JudgesNamespacesAndAddresses)
{
    struct Case
    {
        const char* what;
        testnet::Observation seen;
        bool allowed;
    };
    const auto lo = testnet::InterfaceAddress { "lo", ip (127, 0, 0, 1) };
    // By this table, only loopback and the 10.200.0.x interfaces pass, and only with both flags as
    // the harness cases set them; any other interface, even in another 10.x range, is refused.
    const Case cases[] = {
        { "harness host side", { true, false, { lo, { "fwa", ip (10, 200, 0, 1) } } }, true },
        { "harness device side", { true, false, { lo, { "fwb", ip (10, 200, 0, 2) } } }, true },
        { "a namespace the harness did not make", { false, false, { lo } }, false },
        { "machine namespace", { true, true, { lo } }, false },
        { "real interface present", { true, false, { lo, { "eth0", ip (192, 0, 2, 2) } } }, false },
        { "other private range", { true, false, { { "eth1", ip (10, 201, 0, 1) } } }, false },
        { "home network", { true, false, { { "wlan0", ip (192, 168, 1, 20) } } }, false },
    };
    for (const auto& c : cases)
    {
        const auto v = testnet::judge (c.seen);
        EXPECT_EQ (v.allowed, c.allowed) << c.what;
        // A refusal must carry a reason and an allowed verdict none, so the reason's emptiness
        // equals allowed.
        EXPECT_EQ (v.reason.empty(), c.allowed) << c.what;
    }
}
