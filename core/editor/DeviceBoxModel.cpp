#include "editor/DeviceBoxModel.h"

#include <algorithm>

namespace deviceBoxModel
{
juce::StringArray listNames (const std::vector<DiscoveredDevice>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.addIfNotAlreadyThere (device.name, false);

    // Names that differ only in case are ordered case-sensitively among themselves, so that the
    // sorted list, and with it the box, does not depend on the order in which devices answered.
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
    {
        const auto ignoringCase = a.compareIgnoreCase (b);
        return ignoringCase != 0 ? ignoringCase < 0 : a.compare (b) < 0;
    });

    return names;
}

int idForChoice (const juce::StringArray& names, const juce::String& chosenName)
{
    if (chosenName.isEmpty())
        return automaticId;

    const auto index = names.indexOf (chosenName, false);
    return index >= 0 ? index + firstDeviceId : automaticId;
}

bool shouldRebuild (const juce::StringArray& listedNames, const juce::StringArray& latestNames, bool menuOpen)
{
    return ! menuOpen && latestNames != listedNames;
}

juce::String nameForId (const juce::StringArray& names, int id)
{
    const auto index = id - firstDeviceId;
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}
} // namespace deviceBoxModel
