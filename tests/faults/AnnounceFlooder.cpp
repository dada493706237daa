/*
 * Floods the plug-in with Announce packets from a socket bound to hostAddress on the control port.
 * The constructor binds the socket and only then starts run on its own thread. run builds one
 * Announce per name once, then each round sends every packet to each port targetPorts returns, and
 * counts each complete send. The destructor sets stopping under the mutex and notifies, which ends
 * the wait between rounds, then joins the thread and closes the socket.
 */
#include "AnnounceFlooder.h"

#include "wire/WireFormat.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

AnnounceFlooder::AnnounceFlooder (const std::string& hostAddress, int names,
                                  std::function<std::vector<int>()> targetPorts)
{
    fd = socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons (wire::controlPort);
    inet_pton (AF_INET, hostAddress.c_str(), &local.sin_addr);
    // If the socket was created but the bind failed, fd stays open and the destructor closes it.
    // No thread is started, so the join is skipped.
    if (fd < 0 || bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof local) != 0)
    {
        ADD_FAILURE() << "the flooder cannot bind " << hostAddress << ":" << wire::controlPort << ": "
                      << std::strerror (errno);
        return;
    }
    // The thread starts last because run sends on fd, which must already be bound.
    thread = std::thread (&AnnounceFlooder::run, this, hostAddress, names, std::move (targetPorts));
}

AnnounceFlooder::~AnnounceFlooder()
{
    {
        // The flooder waits on this between rounds, so it stops at once.
        const std::lock_guard<std::mutex> hold (mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    if (fd >= 0)
        close (fd);
}

std::string AnnounceFlooder::nameOf (int index)
{
    char text[32];
    // The name is 0x100000 + index printed as six hex digits: index 0 gives Flood-100000, and
    // index 26 gives Flood-10001A.
    std::snprintf (text, sizeof text, "Flood-%06X", 0x100000 + index);
    return text;
}

void AnnounceFlooder::run (std::string hostAddress, int names, std::function<std::vector<int>()> targetPorts)
{
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < names; ++i)
    {
        const auto name = nameOf (i);
        std::vector<uint8_t> p (wire::headerSize + name.size());
        // Adding the index to the base gives each name a session of its own.
        writePacketHeader (p.data(), PacketType::Announce, 0, 0x5EED0000u + static_cast<uint32_t> (i), 0, 0,
                           static_cast<uint16_t> (name.size()));
        std::memcpy (p.data() + wire::headerSize, name.data(), name.size());
        packets.push_back (std::move (p));
    }

    sockaddr_in to {};
    to.sin_family = AF_INET;
    inet_pton (AF_INET, hostAddress.c_str(), &to.sin_addr);

    auto next = std::chrono::steady_clock::now();
    for (;;)
    {
        // The ports are asked for afresh each round, so a port the plug-in opens later is still
        // reached.
        const auto ports = targetPorts();
        for (const auto port : ports)
        {
            to.sin_port = htons (static_cast<uint16_t> (port));
            for (const auto& p : packets)
                if (sendto (fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof to)
                    == static_cast<ssize_t> (p.size()))
                    announces.fetch_add (1, std::memory_order_relaxed); // a plain count
        }

        // The next deadline is advanced from the previous one, not from now, so rounds keep a
        // steady 250 ms pace. A round that overruns its deadline waits not at all.
        next += std::chrono::milliseconds (roundMs);
        std::unique_lock<std::mutex> hold (mutex);
        // The predicate is checked before any wait, so a stop set during a round is not missed.
        // The wait returns true only once stopping is set.
        if (wake.wait_until (hold, next, [this] { return stopping; }))
            return;
    }
}
