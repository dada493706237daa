#pragma once

#include "ArrivalClock.h"
#include "Endpoint.h"

#include <cstdint>
#include <string>

// A non-blocking UDP socket bound to one port on all local addresses.
class UdpPort
{
public:
    UdpPort() = default;
    ~UdpPort();
    UdpPort (const UdpPort&) = delete;
    UdpPort& operator= (const UdpPort&) = delete;

    // False with error() set when the port cannot be had.
    bool bind (uint16_t port);

    // Reads one datagram into buffer. Returns its real size, which may exceed capacity (only
    // capacity bytes are stored then), or -1 when nothing is waiting. arrivalNs is when the
    // datagram reached this machine's network stack, on CLOCK_MONOTONIC: the kernel's own stamp
    // (see ArrivalClock), so a device that wakes late still sees when its peer sent.
    int receive (uint8_t* buffer, int capacity, Endpoint& from, int64_t& arrivalNs);

    // True when the whole datagram went out.
    bool send (const uint8_t* data, int size, const Endpoint& to);

    int fd() const noexcept { return socketFd; }
    uint16_t port() const noexcept { return boundPort; }
    const std::string& error() const noexcept { return failure; }

private:
    int socketFd = -1;
    uint16_t boundPort = 0;
    std::string failure;
    ArrivalClock arrivalClock;
};
