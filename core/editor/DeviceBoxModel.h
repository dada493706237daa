#pragma once

#include <juce_core/juce_core.h>

#include "engine/DiscoveredDevice.h"
#include "engine/TransportState.h"

#include <vector>

// What the device box lists and how its item ids map to device names. Id 1 is the automatic
// choice; the listed names follow as ids 2, 3, ... in sorted order, so an id names a position in
// the list the box was built from, not a device. The box's open menu hands back the id of the
// item clicked, numbered as the menu was built: the box keeps its items while its menu is open.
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

// Whether a refresh rebuilds the box from the latest names: when they differ from the listed
// ones, and not while the box's menu is open, whose ids must go on naming the listed names until
// it has handed back the click. The first refresh after it closes catches up.
bool shouldRebuild (const juce::StringArray& listedNames, const juce::StringArray& latestNames, bool menuOpen);

// The device name that an id stands for; empty (automatic) for id 1, for id 0 (nothing selected)
// and for any id outside the list.
juce::String nameForId (const juce::StringArray& names, int id);
} // namespace deviceBoxModel
