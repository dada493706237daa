/*
 * Tests the pure functions behind the device box. listNames turns discovered devices into the
 * sorted, de-duplicated names the box lists. idForChoice and nameForId map between a chosen name
 * and a box id, with automaticId for "no listed choice". shouldRebuild decides whether a refresh
 * may replace the listed names. The last test chains idForChoice, shouldRebuild and nameForId as
 * an open menu and a refresh would, so the id picked from the menu still resolves against the
 * names it was built from.
 */
#include <gtest/gtest.h>

#include "editor/DeviceBoxModel.h"

#include <initializer_list>

namespace
{
// Every device gets the same address and a third field that starts at 1000 and rises by one per
// name, so entries differ only in name and that value.
std::vector<DiscoveredDevice> devicesNamed (std::initializer_list<const char*> names)
{
    std::vector<DiscoveredDevice> devices;
    uint32_t seen = 1000;

    for (auto* name : names)
        devices.push_back ({ name, "10.200.0.2", seen++ });

    return devices;
}

juce::StringArray strings (std::initializer_list<const char*> items)
{
    juce::StringArray result;

    for (auto* item : items)
        result.add (item);

    return result;
}

// Two different discovery orders of the same three names must give one sorted list, and no devices
// must give an empty one.
TEST (DeviceBoxModel, ListsNamesSortedWhateverTheDiscoveryOrder)
{
    const auto sorted = strings ({ "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" });

    EXPECT_EQ (deviceBoxModel::listNames (devicesNamed ({ "Farrow-00000C", "Farrow-00000A", "Farrow-00000B" })), sorted);
    EXPECT_EQ (deviceBoxModel::listNames (devicesNamed ({ "Farrow-00000B", "Farrow-00000C", "Farrow-00000A" })), sorted);
    EXPECT_TRUE (deviceBoxModel::listNames ({}).isEmpty());
}

TEST (DeviceBoxModel, SortIgnoresCaseAndDropsOnlyExactDuplicates)
{
    // A plain sort would put every upper-case initial before "beta".
    EXPECT_EQ (deviceBoxModel::listNames (devicesNamed ({ "Gamma", "beta", "Alpha", "beta" })),
               strings ({ "Alpha", "beta", "Gamma" }));

    // Names equal but for case are both kept, and their order does not follow discovery.
    const auto mixed = strings ({ "Farrow-ABCDEF", "farrow-abcdef" });
    EXPECT_EQ (deviceBoxModel::listNames (devicesNamed ({ "farrow-abcdef", "Farrow-ABCDEF" })), mixed);
    EXPECT_EQ (deviceBoxModel::listNames (devicesNamed ({ "Farrow-ABCDEF", "farrow-abcdef" })), mixed);
}

// Ids count from 2 for the first listed name, so id = index + 2: "Farrow-00000A" at index 0 gives
// 2, "Farrow-00000C" at index 2 gives 4.
TEST (DeviceBoxModel, SelectsTheChosenNameOrAutomatic)
{
    const auto names = strings ({ "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" });

    const struct
    {
        const char* chosen;
        int expectedId;
    } cases[] = {
        { "", deviceBoxModel::automaticId },
        { "Farrow-00000A", 2 },
        { "Farrow-00000C", 4 },
        { "Farrow-00000F", deviceBoxModel::automaticId }, // chosen but not listed (switched off, dropped)
        { "farrow-00000b", deviceBoxModel::automaticId }, // the comparison is exact
    };

    for (const auto& c : cases)
        EXPECT_EQ (deviceBoxModel::idForChoice (names, c.chosen), c.expectedId) << "chosen '" << c.chosen << "'";

    // With no names listed, any chosen name falls back to automatic.
    EXPECT_EQ (deviceBoxModel::idForChoice ({}, "Farrow-00000A"), deviceBoxModel::automaticId);
}

// Before, the sorted list is B, C, so B is at index 0 and gets id 2. After, it is A, B, C, so B is
// at index 1 and gets id 3. The box must be reselected by name rather than by keeping its old id.
TEST (DeviceBoxModel, SelectionFollowsTheNameWhenANewDeviceSortsFirst)
{
    const juce::String chosen ("Farrow-00000B");

    const auto before = deviceBoxModel::listNames (devicesNamed ({ "Farrow-00000C", "Farrow-00000B" }));
    const auto after = deviceBoxModel::listNames (devicesNamed ({ "Farrow-00000C", "Farrow-00000B", "Farrow-00000A" }));

    EXPECT_EQ (deviceBoxModel::idForChoice (before, chosen), 2);
    EXPECT_EQ (deviceBoxModel::idForChoice (after, chosen), 3);
    EXPECT_EQ (deviceBoxModel::nameForId (after, 3), chosen);
}

// Only ids 2 to size + 1 map to a name; automatic, zero, negative and past-the-end ids all give
// the empty name, which means automatic.
TEST (DeviceBoxModel, PickedIdGivesItsNameAndEverythingElseGivesAutomatic)
{
    const auto names = strings ({ "Farrow-00000A", "Farrow-00000B" });

    const struct
    {
        int id;
        const char* expectedName;
    } cases[] = {
        { 2, "Farrow-00000A" },
        { 3, "Farrow-00000B" },
        { deviceBoxModel::automaticId, "" },
        { 0, "" },  // the box reports 0 when nothing is selected
        { 4, "" },  // one past the list
        { -1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (deviceBoxModel::nameForId (names, c.id), juce::String (c.expectedName)) << "id " << c.id;
}

// A changed list rebuilds only with the menu closed; an open menu keeps the ids it shows, even
// when the list empties.
TEST (DeviceBoxModel, RebuildsOnAChangeOfNamesOnlyWhileTheMenuIsClosed)
{
    const auto listed = strings ({ "Farrow-00000A", "Farrow-00000C" });

    const struct
    {
        const char* what;
        juce::StringArray latest;
        bool menuOpen;
        bool expectedRebuild;
    } cases[] = {
        { "same names", listed, false, false },
        { "a device appears", strings ({ "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }), false, true },
        { "a device drops out", strings ({ "Farrow-00000C" }), false, true },
        { "the last device drops out", {}, false, true },
        { "same names, menu open", listed, true, false },
        { "a device appears, menu open", strings ({ "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }), true, false },
        { "a device drops out, menu open", strings ({ "Farrow-00000C" }), true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (deviceBoxModel::shouldRebuild (listed, c.latest, c.menuOpen), c.expectedRebuild) << c.what;
}

TEST (DeviceBoxModel, AnItemOfTheOpenMenuNamesItsDeviceWhateverTheRefreshesMeanwhile)
{
    const struct
    {
        const char* what;
        juce::StringArray listedAtOpen;
        juce::StringArray latest;
    } cases[] = {
        // Numbered by the latest names, C's id would be B's, and then past the end.
        { "a device appears before it", strings ({ "Farrow-00000A", "Farrow-00000C" }),
          strings ({ "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }) },
        { "a device before it drops out", strings ({ "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }),
          strings ({ "Farrow-00000A", "Farrow-00000C" }) },
        { "it drops out itself", strings ({ "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }),
          strings ({ "Farrow-00000A", "Farrow-00000B" }) },
    };

    const juce::String clicked ("Farrow-00000C");

    for (const auto& c : cases)
    {
        // The menu was built from the box's items when it opened; a refresh comes while it is open.
        auto listed = c.listedAtOpen;
        // The id is taken from the names the menu was built from. In the first case, the list at
        // open is A, C, so the clicked device C gets id 3.
        const auto clickedId = deviceBoxModel::idForChoice (listed, clicked);

        // The menu is open, so no case rebuilds and listed stays as it was at open.
        if (deviceBoxModel::shouldRebuild (listed, c.latest, true))
            listed = c.latest;

        // The id still resolves to the clicked name. Had the latest list been used, id 3 in the
        // first case would name B.
        EXPECT_EQ (deviceBoxModel::nameForId (listed, clickedId), clicked) << c.what;

        // Once it has closed, the next refresh lists the latest names.
        EXPECT_TRUE (deviceBoxModel::shouldRebuild (listed, c.latest, false)) << c.what;
    }
}
} // namespace
