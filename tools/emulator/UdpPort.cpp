#include "UdpPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

UdpPort::~UdpPort()
{
    if (socketFd >= 0)
        close (socketFd);
}

bool UdpPort::bind (uint16_t port)
{
    socketFd = socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
    {
        failure = std::strerror (errno);
        return false;
    }

    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl (INADDR_ANY);
    local.sin_port = htons (port);
    if (::bind (socketFd, reinterpret_cast<const sockaddr*> (&local), sizeof local) != 0)
    {
        failure = std::strerror (errno);
        close (socketFd);
        socketFd = -1;
        return false;
    }
    boundPort = port;
    return true;
}

int UdpPort::receive (uint8_t* buffer, int capacity, Endpoint& from)
{
    sockaddr_in sender {};
    socklen_t senderSize = sizeof sender;
    // MSG_TRUNC makes the kernel report the datagram's real length, so that an oversized one
    // is seen as such and not as a plausible packet cut short.
    const auto n = recvfrom (socketFd, buffer, static_cast<size_t> (capacity), MSG_TRUNC,
                             reinterpret_cast<sockaddr*> (&sender), &senderSize);
    if (n < 0)
        return -1;
    from = Endpoint::fromSocketAddress (sender);
    return static_cast<int> (n);
}

bool UdpPort::send (const uint8_t* data, int size, const Endpoint& to)
{
    const auto destination = to.toSocketAddress();
    const auto n = sendto (socketFd, data, static_cast<size_t> (size), 0,
                           reinterpret_cast<const sockaddr*> (&destination), sizeof destination);
    return n == size;
}
