#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Another host of the test network that answers for hundreds of made-up devices: from
// hostAddress:45678 it sends an Announce for each of its names, every round, to each port the
// plug-in receives on (on hostAddress too, as the plug-in runs on this side). The names are
// "Flood-100000", "Flood-100001", ..., each with a session of its own. Bound to the unicast
// address, it never hears the plug-in's broadcasts.
class AnnounceFlooder
{
public:
    // targetPorts is asked before every round, on the flooder's own thread.
    AnnounceFlooder (const std::string& hostAddress, int names, std::function<std::vector<int>()> targetPorts);
    ~AnnounceFlooder();

    AnnounceFlooder (const AnnounceFlooder&) = delete;
    AnnounceFlooder& operator= (const AnnounceFlooder&) = delete;

    static std::string nameOf (int index);

    // Announces sent so far (relaxed: a plain count, read for figures).
    uint64_t sent() const { return announces.load (std::memory_order_relaxed); }

    static constexpr int roundMs = 250;

private:
    void run (std::string hostAddress, int names, std::function<std::vector<int>()> targetPorts);

    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false; // under mutex
    std::atomic<uint64_t> announces { 0 };
    std::thread thread;
};
