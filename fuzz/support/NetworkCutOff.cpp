#include "NetworkCutOff.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{
namespace
{
// True when both paths name the same namespace; false when either cannot be read.
bool sameNamespace (const char* a, const char* b)
{
    struct stat first {}, second {};
    return stat (a, &first) == 0 && stat (b, &second) == 0 && first.st_ino == second.st_ino
        && first.st_dev == second.st_dev;
}
} // namespace

NetworkVerdict currentNetwork()
{
    struct stat self {};
    if (stat ("/proc/self/ns/net", &self) != 0)
        return { false, "cannot read this process's network namespace from /proc" };

    // Process 1's namespace may be unreadable (a sandbox); the interface check below still holds.
    if (sameNamespace ("/proc/self/ns/net", "/proc/1/ns/net"))
        return { false, "this process shares the machine's own network namespace" };

    ifaddrs* list = nullptr;
    if (getifaddrs (&list) != 0)
        return { false, "cannot list the network interfaces" };

    NetworkVerdict verdict { true, {} };

    // Every entry counts, whatever its address family: an interface with no address yet is
    // listed once (AF_PACKET) and is just as able to carry a broadcast later.
    for (auto* i = list; i != nullptr; i = i->ifa_next)
    {
        if ((i->ifa_flags & IFF_LOOPBACK) == 0)
        {
            verdict = { false, std::string ("the interface ") + (i->ifa_name != nullptr ? i->ifa_name : "?")
                                   + " is not loopback" };
            break;
        }
    }

    freeifaddrs (list);
    return verdict;
}

void requireNetworkCutOff (const char* targetName)
{
    const auto verdict = currentNetwork();
    if (verdict.cutOff)
        return;

    std::fprintf (stderr,
                  "\nREFUSED: %s builds a Transport, which broadcasts as soon as it exists, so it runs "
                  "only with the network cut off (%s).\nRun it through scripts/fuzz.sh or ctest, or "
                  "under `unshare -n` (root) / `unshare -rn`.\n\n",
                  targetName, verdict.reason.c_str());
    std::fflush (stderr);
    std::_Exit (3);
}
} // namespace fuzzsupport
