#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// One entry of the transport's device list.
struct DiscoveredDevice
{
    juce::String name;    // normalised, never empty, unique within the list
    juce::String address; // dotted IPv4 address of the latest Announce
    uint32_t lastSeenMs = 0;
};
