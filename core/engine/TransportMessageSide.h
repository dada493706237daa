#pragma once

#include "engine/DiscoveredDevice.h"
#include "engine/TrafficCounts.h"

#include <juce_core/juce_core.h>

#include <vector>

class Transport;

// The message thread's part: the device choice, the device list, the status line, a reading of
// the counters, and active (set by a restore or a parameter change outside the audio thread).
class TransportMessageSide
{
public:
    void setDevice (const juce::String& name);
    juce::String getDeviceName() const;
    std::vector<DiscoveredDevice> getDiscoveredDevices() const;
    juce::String getStatusText() const;

    // The seven counters, each loaded on its own (relaxed: they only feed the display).
    TrafficCounts readCounters() const noexcept;

    // As TransportAudioSide::setActive.
    void setActive (bool allow) noexcept;

private:
    friend class Transport;
    explicit TransportMessageSide (Transport& t) noexcept : transport (t) {}
    Transport& transport;
};
