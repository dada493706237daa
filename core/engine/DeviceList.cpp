/*
 * Keeps the transport's device list: each Announce refreshes or appends an entry by exact name,
 * and each discovery broadcast prunes entries whose last Announce is too old.
 */
#include "engine/DeviceList.h"

#include "engine/NetworkIntervals.h"

#include <algorithm>

namespace deviceList
{
void noteAnnounce (std::vector<DiscoveredDevice>& devices, const juce::String& name,
                   const juce::String& address, uint32_t nowMs)
{
    for (auto& device : devices)
    {
        // The match is case-sensitive, so names that differ only in case get entries of their own.
        if (device.name == name)
        {
            // The address follows the latest Announce, so a device that changes address keeps its
            // entry.
            device.address = address;
            device.lastSeenMs = nowMs;
            return;
        }
    }

    // The cap keeps a flood of made-up names from growing the list.
    if (devices.size() < maxEntries)
        devices.push_back ({ name, address, nowMs });
}

void prune (std::vector<DiscoveredDevice>& devices, uint32_t nowMs)
{
    devices.erase (std::remove_if (devices.begin(), devices.end(),
                                   [nowMs] (const DiscoveredDevice& device)
                                   {
                                       // An entry last seen at 1000 is removed from nowMs 6000 on.
                                       return networkIntervals::isDue (nowMs, device.lastSeenMs,
                                                                       networkIntervals::deviceExpiryMs);
                                   }),
                   devices.end());
}
} // namespace deviceList
