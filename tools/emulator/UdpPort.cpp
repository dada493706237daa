/*
 * Wraps a non-blocking IPv4 UDP socket. bind opens the socket, asks the kernel to stamp each
 * datagram with its arrival time and gives arrivalClock its first reading. receive reads one
 * datagram together with its sender and maps the kernel stamp onto the monotonic clock through
 * arrivalClock. send writes one datagram.
 */
#include "UdpPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
int64_t nanosecondsOf (const timespec& t)
{
    // Example: {tv_sec 2, tv_nsec 500} gives 2000000500.
    return static_cast<int64_t> (t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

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
        // The descriptor is closed and reset to -1 so that the destructor and fd() see no socket.
        close (socketFd);
        socketFd = -1;
        return false;
    }
    // Without the stamp a datagram is dated when it is read (see receive).
    const int on = 1;
    setsockopt (socketFd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // This gives arrivalClock a reading of the clocks before any datagram is received.
    arrivalClock.note (ArrivalClock::readNow());

    boundPort = port;
    return true;
}

int UdpPort::receive (uint8_t* buffer, int capacity, Endpoint& from, int64_t& arrivalNs)
{
    sockaddr_in sender {};
    iovec data { buffer, static_cast<size_t> (capacity) };
    // Aligned for cmsghdr and sized for a single timespec control message, which is the only stamp
    // this code reads.
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (timespec))];

    msghdr message {};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;

    // MSG_TRUNC makes the kernel report the datagram's real length, so that an oversized one
    // is seen as such and not as a plausible packet cut short.
    const auto n = recvmsg (socketFd, &message, MSG_TRUNC);
    // On this non-blocking socket an empty queue shows up as -1, and so does any other receive
    // error.
    if (n < 0)
        return -1;
    from = Endpoint::fromSocketAddress (sender);

    const auto clocks = ArrivalClock::readNow();
    // The time the datagram was read serves as the arrival time when no kernel stamp is attached.
    arrivalNs = clocks.monotonicNs;
    for (auto* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (&message, c))
    {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
        {
            timespec stamp {};
            std::memcpy (&stamp, CMSG_DATA (c), sizeof stamp);
            // The mapped kernel stamp replaces the read time only when it is earlier, so arrivalNs
            // is never later than the moment receive ran.
            arrivalNs = std::min (arrivalNs, arrivalClock.monotonicOf (nanosecondsOf (stamp), clocks));
        }
    }
    return static_cast<int> (n);
}

bool UdpPort::send (const uint8_t* data, int size, const Endpoint& to)
{
    const auto destination = to.toSocketAddress();
    const auto n = sendto (socketFd, data, static_cast<size_t> (size), 0,
                           reinterpret_cast<const sockaddr*> (&destination), sizeof destination);
    // A failed send (-1) and a partial send both return false.
    return n == size;
}
