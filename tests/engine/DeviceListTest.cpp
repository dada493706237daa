/*
 * deviceList::noteAnnounce adds an entry per name in arrival order, or refreshes the entry already
 * there. New names stop being taken once maxEntries is reached. deviceList::prune drops entries
 * unseen for 5000 ms or more, measured as an unsigned difference so that ages survive the
 * counter's wrap.
 */
#include <gtest/gtest.h>

#include "engine/DeviceList.h"

namespace
{
std::vector<juce::String> namesOf (const std::vector<DiscoveredDevice>& devices)
{
    std::vector<juce::String> names;
    for (const auto& d : devices)
        names.push_back (d.name);
    return names;
}

// Builds six upper-case hex digits, for example 31 gives "Farrow-00001F".
juce::String deviceName (int i)
{
    return "Farrow-" + juce::String::toHexString (i).paddedLeft ('0', 6).toUpperCase();
}

TEST (DeviceList, AnAnnounceUnderAListedNameRefreshesThatEntryInPlace)
{
    std::vector<DiscoveredDevice> devices;
    deviceList::noteAnnounce (devices, "Farrow-00000A", "10.0.0.1", 100);
    deviceList::noteAnnounce (devices, "Farrow-00000B", "10.0.0.2", 110);
    // The repeated name replaces address and time but keeps position 0.
    deviceList::noteAnnounce (devices, "Farrow-00000A", "10.0.0.9", 120);

    ASSERT_EQ (devices.size(), 2u);
    EXPECT_EQ (devices[0].name, "Farrow-00000A");
    EXPECT_EQ (devices[0].address, "10.0.0.9");
    EXPECT_EQ (devices[0].lastSeenMs, 120u);
    EXPECT_EQ (devices[1].name, "Farrow-00000B");
    EXPECT_EQ (devices[1].lastSeenMs, 110u);
}

TEST (DeviceList, AFullListTakesNoNewNameButStillRefreshesItsEntries)
{
    std::vector<DiscoveredDevice> devices;
    // Of 40 distinct names only the first 32 are kept, so the last is deviceName (31).
    for (int i = 0; i < 40; ++i)
        deviceList::noteAnnounce (devices, deviceName (i), "10.0.0.1", 5);

    ASSERT_EQ (devices.size(), deviceList::maxEntries);
    EXPECT_EQ (devices.back().name, deviceName (31));

    // Refreshing an existing entry still works when the list is full.
    deviceList::noteAnnounce (devices, deviceName (7), "10.0.0.2", 9);
    EXPECT_EQ (devices.size(), deviceList::maxEntries);
    EXPECT_EQ (devices[7].address, "10.0.0.2");
    EXPECT_EQ (devices[7].lastSeenMs, 9u);
}

TEST (DeviceList, PruningRemovesEntriesUnseenFor5000MsAndKeepsTheOrder)
{
    const uint32_t now = 20000;
    std::vector<DiscoveredDevice> devices {
        { "Farrow-000001", "a", now - 4999 },
        { "Farrow-000002", "b", now - 5000 },
        { "Farrow-000003", "c", now },
        { "Farrow-000004", "d", now - 70000 },
        { "Farrow-000005", "e", now - 1 },
    };

    deviceList::prune (devices, now);
    EXPECT_EQ (namesOf (devices),
               (std::vector<juce::String> { "Farrow-000001", "Farrow-000003", "Farrow-000005" }));
}

TEST (DeviceList, PruningAgesEntriesAcrossTheCountersWrap)
{
    std::vector<DiscoveredDevice> devices {
        { "Farrow-000001", "a", 0u - 3000 }, // 4999 ms before now
        { "Farrow-000002", "b", 0u - 3001 }, // 5000 ms before now
    };

    // 1999 minus (2^32 - 3000) wraps to 4999, and minus (2^32 - 3001) to 5000.
    deviceList::prune (devices, 1999);
    EXPECT_EQ (namesOf (devices), (std::vector<juce::String> { "Farrow-000001" }));
}
} // namespace
