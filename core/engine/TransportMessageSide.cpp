/*
 * Forwards the message thread's calls to its Transport: the device choice, device list and status
 * go through the Transport's own methods that take its lock, while readCounters and setActive use
 * the shared atomics and the playback ring directly.
 */
#include "engine/Transport.h"

void TransportMessageSide::setDevice (const juce::String& name) { transport.setDevice (name); }
juce::String TransportMessageSide::getDeviceName() const { return transport.getDeviceName(); }

std::vector<DiscoveredDevice> TransportMessageSide::getDiscoveredDevices() const
{
    return transport.getDiscoveredDevices();
}

juce::String TransportMessageSide::getStatusText() const { return transport.getStatusText(); }

TrafficCounts TransportMessageSide::readCounters() const noexcept
{
    // Each field is loaded on its own, so one reading may pair counters taken a moment apart;
    // underruns and trims come from the ring's own counters.
    TrafficCounts counts;
    counts.txPackets = transport.txPackets.load (std::memory_order_relaxed);
    counts.rxPackets = transport.rxPackets.load (std::memory_order_relaxed);
    counts.lostPackets = transport.lostPackets.load (std::memory_order_relaxed);
    counts.droppedBlocks = transport.droppedBlocks.load (std::memory_order_relaxed);
    counts.underruns = transport.playbackRing.underrunCount();
    counts.trims = transport.playbackRing.trimCount();
    counts.ioErrors = transport.ioErrors.load (std::memory_order_relaxed);
    return counts;
}

void TransportMessageSide::setActive (bool allow) noexcept
{
    transport.active.store (allow, std::memory_order_relaxed);
}
