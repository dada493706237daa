#pragma once

#include <juce_core/juce_core.h>

#include "engine/DiscoveredDevice.h"
#include "engine/TransportState.h"

#include <vector>

// What the device box lists and how its item ids map to device names. Id 1 is the automatic
// choice; the listed names follow as ids 2, 3, ... in sorted order, so an id names a position in
// the current list, not a device.
namespace deviceBoxModel
{
constexpr int automaticId = 1;
constexpr int firstDeviceId = 2;
constexpr const char* automaticText = "Automatic (first discovered device)";

// The names of the device list without exact duplicates, sorted case-insensitively.
juce::StringArray listNames (const std::vector<DiscoveredDevice>& devices);

// The id that shows the chosen name: automaticId for an empty choice and for a name that is not
// listed (the transport keeps waiting for that device while the box shows automatic).
int idForChoice (const juce::StringArray& names, const juce::String& chosenName);

// The device name that an id stands for; empty (automatic) for id 1, for id 0 (nothing selected)
// and for any id outside the list.
juce::String nameForId (const juce::StringArray& names, int id);
} // namespace deviceBoxModel
