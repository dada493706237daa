#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Connection state of a Transport; the numbers are what the state holds.
enum class TransportState : uint32_t
{
    Searching = 0,
    Connecting = 1,
    Connected = 2,
    DirectionBusy = 3,
    SocketError = 4
};

// One entry of the transport's device list.
struct DiscoveredDevice
{
    juce::String name;    // normalised, never empty, unique within the list
    juce::String address; // dotted IPv4 address of the latest Announce
    uint32_t lastSeenMs = 0;
};
