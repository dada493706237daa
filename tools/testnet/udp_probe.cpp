// A minimal UDP tool for checking the test network itself.
//   udp_probe guard                       says whether this process is inside the test network
//   udp_probe listen PORT TIMEOUT_MS      prints the first datagram that arrives on PORT
//   udp_probe broadcast PORT TEXT         sends TEXT to 255.255.255.255:PORT
// Every mode but guard refuses to run outside the test network.
#include "TestNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int usage()
{
    // Status 2 marks wrong arguments. A failed listen or send gives 1, and a refused guard gives
    // 3.
    std::fprintf (stderr, "usage: udp_probe guard | listen PORT TIMEOUT_MS | broadcast PORT TEXT\n");
    return 2;
}

int listenOnce (int port, int timeoutMs)
{
    // A failed socket call also ends in the bind message below.
    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons (static_cast<uint16_t> (port));
    // Binding to INADDR_ANY on the port alone also receives datagrams sent to the broadcast
    // address on that port.
    a.sin_addr.s_addr = htonl (INADDR_ANY);
    if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof a) != 0)
    {
        std::perror ("udp_probe: bind");
        return 1;
    }
    std::printf ("listening on %d\n", port);
    // Flushing shows the line before the wait even when stdout is a pipe, so a caller can see that
    // the socket is bound.
    std::fflush (stdout);

    pollfd p { fd, POLLIN, 0 };
    // poll returns 0 on timeout and -1 on error; both are reported as nothing received. A negative
    // timeout waits without limit.
    if (poll (&p, 1, timeoutMs) != 1)
    {
        std::printf ("nothing received\n");
        return 1;
    }
    char buffer[1500];
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    // One byte is held back for the terminator written below. At most 1499 bytes of a datagram are
    // printed, and a longer datagram is cut.
    const auto n = recvfrom (fd, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*> (&from), &fromLength);
    if (n < 0)
        return 1;
    buffer[n] = 0;
    char address[INET_ADDRSTRLEN] {};
    inet_ntop (AF_INET, &from.sin_addr, address, sizeof address);
    std::printf ("received '%s' from %s\n", buffer, address);
    close (fd);
    return 0;
}

int broadcast (int port, const char* text)
{
    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    // Without SO_BROADCAST the kernel refuses a send to the broadcast address.
    setsockopt (fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons (static_cast<uint16_t> (port));
    a.sin_addr.s_addr = htonl (INADDR_BROADCAST);
    const auto n = sendto (fd, text, std::strlen (text), 0, reinterpret_cast<sockaddr*> (&a), sizeof a);
    close (fd);
    std::printf ("sent %zd bytes\n", n);
    // Success needs the whole text to go out in one datagram. A failed send prints -1 bytes.
    return n == static_cast<ssize_t> (std::strlen (text)) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];

    if (mode == "guard")
    {
        const auto verdict = testnet::currentProcess();
        std::printf ("%s%s%s\n", verdict.allowed ? "allowed" : "REFUSED",
                     verdict.allowed ? "" : ": ", verdict.reason.c_str());
        return verdict.allowed ? 0 : 3;
    }

    // Called before either network mode opens a socket.
    testnet::requireTestNetwork();

    if (mode == "listen" && argc == 4)
        return listenOnce (std::atoi (argv[2]), std::atoi (argv[3]));
    if (mode == "broadcast" && argc == 4)
        return broadcast (std::atoi (argv[2]), argv[3]);
    return usage();
}
