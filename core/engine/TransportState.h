#pragma once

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
