/*
 * Converts endpoints between host-order fields and sockaddr_in, whose fields are in network order,
 * and formats them as text.
 */
#include "Endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

std::string Endpoint::toString() const
{
    return std::to_string (address >> 24) + "." + std::to_string ((address >> 16) & 255) + "."
         + std::to_string ((address >> 8) & 255) + "." + std::to_string (address & 255) + ":"
         + std::to_string (port);
}

Endpoint Endpoint::fromSocketAddress (const sockaddr_in& socketAddress) noexcept
{
    return { ntohl (socketAddress.sin_addr.s_addr), ntohs (socketAddress.sin_port) };
}

sockaddr_in Endpoint::toSocketAddress() const noexcept
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (address);
    a.sin_port = htons (port);
    return a;
}
