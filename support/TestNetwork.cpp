/*
 * Decides whether this process may open sockets. currentProcess gathers an Observation from /proc,
 * the harness's environment variables and the interface list, and judge applies the rule to it.
 * requireTestNetwork ends the process with exit status 3 when the verdict refuses, so tests call
 * it before touching the network. The last three functions only read the harness's environment
 * variables and give an empty string when a variable is unset.
 */
#include "TestNetwork.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace testnet
{
namespace
{
constexpr uint32_t testNetwork = (10u << 24) | (200u << 16); // 10.200.0.0
constexpr uint32_t testNetmask = 0xFFFFFF00u;

bool isLoopback (uint32_t a) { return (a >> 24) == 127; }
bool inTestNetwork (uint32_t a) { return (a & testNetmask) == testNetwork; }

std::string dotted (uint32_t a)
{
    return std::to_string (a >> 24) + "." + std::to_string ((a >> 16) & 255) + "."
         + std::to_string ((a >> 8) & 255) + "." + std::to_string (a & 255);
}

std::string env (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? v : "";
}
} // namespace

Verdict judge (const Observation& seen)
{
    // The rules are checked in this order, so the first one that fails gives the reason. An empty
    // address list passes the last check.
    if (seen.sameNamespaceAsInit)
        return { false, "this process shares the machine's own network namespace" };

    if (! seen.insideHarnessNamespace)
        return { false, "this process is not inside a namespace of tools/testnet/testnet.sh" };

    for (const auto& a : seen.addresses)
        if (! isLoopback (a.ipv4) && ! inTestNetwork (a.ipv4))
            return { false, "interface " + a.interfaceName + " has the address " + dotted (a.ipv4)
                                + ", which is not part of the test network" };

    return { true, {} };
}

Verdict currentProcess()
{
    Observation seen;
    struct stat self {};
    if (stat ("/proc/self/ns/net", &self) != 0)
        return { false, "cannot read this process's network namespace from /proc" };

    // Two paths name the same namespace when their stat results share inode and device. An empty
    // path, or one that cannot be stat'ed, never matches.
    const auto sameAs = [&self] (const std::string& path)
    {
        struct stat other {};
        return ! path.empty() && stat (path.c_str(), &other) == 0 && other.st_ino == self.st_ino
            && other.st_dev == self.st_dev;
    };

    // Process 1's namespace may be unreadable (a sandbox); the harness check still holds then.
    seen.sameNamespaceAsInit = sameAs ("/proc/1/ns/net");
    for (const char* variable : { "FARROW_TESTNET_HOST_NS", "FARROW_TESTNET_DEVICE_NS" })
    {
        const auto name = env (variable);
        // A name containing '/' is refused, so it cannot point outside /run/netns. A match on
        // either variable is enough.
        if (! name.empty() && name.find ('/') == std::string::npos && sameAs ("/run/netns/" + name))
            seen.insideHarnessNamespace = true;
    }

    auto& addresses = seen.addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs (&list) != 0)
        return { false, "cannot list the network interfaces" };

    // Only IPv4 addresses are kept, converted to host byte order. Interfaces without an address,
    // or with an IPv6 one, are skipped.
    for (auto* i = list; i != nullptr; i = i->ifa_next)
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET)
            addresses.push_back ({ i->ifa_name,
                                   ntohl (reinterpret_cast<const sockaddr_in*> (i->ifa_addr)->sin_addr.s_addr) });
    freeifaddrs (list);

    return judge (seen);
}

void requireTestNetwork()
{
    const auto verdict = currentProcess();
    if (verdict.allowed)
        return;

    std::fprintf (stderr,
                  "\nREFUSED: this test opens sockets and may only run inside the private test "
                  "network (%s).\nRun it through tools/testnet/testnet.sh, as ctest does.\n\n",
                  verdict.reason.c_str());
    std::fflush (stderr);
    std::_Exit (3);
}

std::string deviceNamespace() { return env ("FARROW_TESTNET_DEVICE_NS"); }
std::string hostAddress() { return env ("FARROW_TESTNET_HOST_ADDR"); }
std::string deviceAddress() { return env ("FARROW_TESTNET_DEVICE_ADDR"); }
} // namespace testnet
