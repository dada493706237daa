#pragma once

#include <cstdint>
#include <string>

struct sockaddr_in;

// An IPv4 address and UDP port, both in host byte order.
struct Endpoint
{
    uint32_t address = 0; // a.b.c.d as (a << 24) | (b << 16) | (c << 8) | d
    uint16_t port = 0;

    bool isSet() const noexcept { return address != 0 || port != 0; }

    // "a.b.c.d:port"
    std::string toString() const;

    static Endpoint fromSocketAddress (const sockaddr_in& socketAddress) noexcept;
    sockaddr_in toSocketAddress() const noexcept;
};

inline bool operator== (const Endpoint& a, const Endpoint& b) noexcept
{
    return a.address == b.address && a.port == b.port;
}

inline bool operator!= (const Endpoint& a, const Endpoint& b) noexcept
{
    return ! (a == b);
}
