// Winsock's headers before any that may bring in windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "NetworkGuard.h"

#include <cstdlib>
#include <vector>

namespace winhost
{
namespace
{
// Addresses arrive in host byte order from ntohl; every 127.x.x.x address counts as loopback.
bool isLoopback (uint32_t a) { return (a >> 24) == 127; }
bool inTestNetwork (uint32_t a) { return (a & 0xFFFFFF00u) == ((10u << 24) | (200u << 16)); }

juce::String dotted (uint32_t a)
{
    return juce::String (a >> 24) + "." + juce::String ((a >> 16) & 255) + "." + juce::String ((a >> 8) & 255)
         + "." + juce::String (a & 255);
}
} // namespace

juce::String networkRefusal()
{
    const char* hostNamespace = std::getenv ("FARROW_TESTNET_HOST_NS");
    // An unset and an empty variable both refuse, before any interface is looked at.
    if (hostNamespace == nullptr || *hostNamespace == 0)
        return "FARROW_TESTNET_HOST_NS is not set: not started by tools/testnet/testnet.sh";

    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On ERROR_BUFFER_OVERFLOW the call writes the size it needs into size, so the next turn
    // resizes to it; after four overflows the result is reported as an error below.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.resize (size);
        result = GetAdaptersAddresses (AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                       nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.data()), &size);
    }
    if (result == ERROR_NO_DATA)
        return {}; // no interface at all: nothing can leave this machine
    if (result != NO_ERROR)
        return "cannot list the network interfaces (error " + juce::String ((int) result) + ")";

    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.data()); adapter != nullptr;
         adapter = adapter->Next)
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
        {
            const auto* sa = unicast->Address.lpSockaddr;
            // Only IPv4 addresses are judged; entries with no socket address are skipped.
            if (sa == nullptr || sa->sa_family != AF_INET)
                continue;
            const auto a = ntohl (reinterpret_cast<const sockaddr_in*> (sa)->sin_addr.s_addr);
            // The first address outside both ranges refuses; an adapter with no unicast address
            // passes.
            if (! isLoopback (a) && ! inTestNetwork (a))
                return "interface " + juce::String (adapter->FriendlyName) + " has the address " + dotted (a)
                     + ", which is not part of the test network";
        }
    return {};
}
} // namespace winhost
