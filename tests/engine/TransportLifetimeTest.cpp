// Starting and stopping the network thread, and a main socket that cannot be opened: this
// process's descriptor table is filled up, so every socket the thread creates fails to bind.

#include <gtest/gtest.h>

#include "Eventually.h"
#include "TestNetwork.h"
#include "engine/Transport.h"
#include "Probes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Lowers this process's descriptor limit just above what is open and takes every free
// descriptor below it, until released.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        getrlimit (RLIMIT_NOFILE, &saved);

        int highest = 2;
        if (auto* dir = opendir ("/proc/self/fd"))
        {
            while (auto* entry = readdir (dir))
                highest = std::max (highest, std::atoi (entry->d_name));
            closedir (dir);
        }

        auto lowered = saved;
        lowered.rlim_cur = std::min<rlim_t> (saved.rlim_cur, static_cast<rlim_t> (highest) + 8);
        setrlimit (RLIMIT_NOFILE, &lowered);

        for (int fd; (fd = open ("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back (fd);
    }

    ~NoFreeDescriptors() { release(); }

    void release()
    {
        for (auto fd : fillers)
            close (fd);
        fillers.clear();
        setrlimit (RLIMIT_NOFILE, &saved);
    }

    bool exhausted() const
    {
        const int probe = open ("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe >= 0)
            close (probe);
        return ! fillers.empty() && probe < 0;
    }

private:
    rlimit saved {};
    std::vector<int> fillers;
};

TEST (TransportLifetime, DestroyingRightAfterConstructionReturnsPromptly)
{
    testnet::requireTestNetwork();

    for (const bool isSend : { false, true })
    {
        for (int i = 0; i < 10; ++i)
        {
            auto transport = std::make_unique<Transport> (isSend);
            const auto start = nowMs();
            transport.reset();
            EXPECT_LT (nowMs() - start, 250u) << (isSend ? "send" : "return") << " #" << i;
        }
    }
}

TEST (TransportLifetime, AStoppedThreadLeavesNoInterfaceSockets)
{
    testnet::requireTestNetwork();
    Transport transport (false);

    ASSERT_TRUE (eventually ([&] { return TransportProbe::network (transport).interfaceCount.load() == 1; }, 1000));
    transport.stopThread (-1);
    EXPECT_EQ (TransportProbe::network (transport).interfaceCount.load(), 0u);
}

// The undefined-behaviour checker tests the type of an object behind a virtual call once per
// type and remembers the answer; its first test probes memory through a pipe, which a full
// descriptor table refuses, and then reports a bad object. A Transport made and destroyed
// before the table fills leaves the answer remembered.
void letTheCheckerKnowTransports()
{
    Transport known (true);
}

TEST (FailedBind, ShowsSocketErrorCountsEveryAttemptAndRecoversOnceSocketsOpenAgain)
{
    testnet::requireTestNetwork();
    letTheCheckerKnowTransports();
    NoFreeDescriptors noDescriptors;
    ASSERT_TRUE (noDescriptors.exhausted());
    Transport transport (true);

    ASSERT_TRUE (eventually ([&] { return TransportProbe::network (transport).ioErrors.load() >= 1; }, 1000));
    const auto firstAttempt = nowMs();
    EXPECT_EQ (TransportProbe::network (transport).state.load(), TransportState::SocketError);
    EXPECT_EQ (transport.messageSide().getStatusText(), "UDP socket error; retrying");

    // One attempt every 500 ms, each counted once. The counts are seen by polling, and a busy
    // machine may see the first one late, which shortens what is measured: 900 ms still tells
    // two pauses apart from anything much shorter.
    ASSERT_TRUE (eventually ([&] { return TransportProbe::network (transport).ioErrors.load() >= 3; }, 1500));
    const auto twoPauses = nowMs() - firstAttempt;
    EXPECT_GE (twoPauses, 900u);
    EXPECT_LE (twoPauses, 1250u);

    noDescriptors.release();
    EXPECT_TRUE (eventually ([&] { return transport.messageSide().getStatusText() == "Searching on 1 IPv4 interface(s)"; }, 1000))
        << transport.messageSide().getStatusText();
}

TEST (FailedBind, DestroyingDuringThePauseThatFollowsReturnsAtOnce)
{
    testnet::requireTestNetwork();
    letTheCheckerKnowTransports();

    for (const bool isSend : { false, true })
    {
        NoFreeDescriptors noDescriptors;
        ASSERT_TRUE (noDescriptors.exhausted());
        auto transport = std::make_unique<Transport> (isSend);

        // The count comes just before the 500 ms pause starts.
        ASSERT_TRUE (eventually ([&] { return TransportProbe::network (*transport).ioErrors.load() >= 1; }, 1000));
        const auto start = nowMs();
        transport.reset();
        EXPECT_LT (nowMs() - start, 250u) << (isSend ? "send" : "return");
    }
}
} // namespace
