#include <gtest/gtest.h>

#include "editor/DeviceBoxModel.h"

#include <initializer_list>

namespace
{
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

    EXPECT_EQ (deviceBoxModel::idForChoice ({}, "Farrow-00000A"), deviceBoxModel::automaticId);
}

TEST (DeviceBoxModel, SelectionFollowsTheNameWhenANewDeviceSortsFirst)
{
    const juce::String chosen ("Farrow-00000B");

    const auto before = deviceBoxModel::listNames (devicesNamed ({ "Farrow-00000C", "Farrow-00000B" }));
    const auto after = deviceBoxModel::listNames (devicesNamed ({ "Farrow-00000C", "Farrow-00000B", "Farrow-00000A" }));

    EXPECT_EQ (deviceBoxModel::idForChoice (before, chosen), 2);
    EXPECT_EQ (deviceBoxModel::idForChoice (after, chosen), 3);
    EXPECT_EQ (deviceBoxModel::nameForId (after, 3), chosen);
}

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
} // namespace
