#pragma once

#include <juce_core/juce_core.h>

#include "engine/DiscoveredDevice.h"
#include "engine/TransportState.h"

#include <cstdint>
#include <vector>

// The list of devices that answered discovery: one entry per normalised name, in the order in
// which they first answered, at most 32. The caller holds the transport's lock.
namespace deviceList
{
constexpr size_t maxEntries = 32;

// An Announce of name from address at nowMs: refreshes the entry of that name, or appends one
// while the list has room. A full list takes no new name.
void noteAnnounce (std::vector<DiscoveredDevice>& devices, const juce::String& name,
                   const juce::String& address, uint32_t nowMs);

// Removes every entry unseen for 5,000 ms or more; the others keep their order.
void prune (std::vector<DiscoveredDevice>& devices, uint32_t nowMs);
} // namespace deviceList
