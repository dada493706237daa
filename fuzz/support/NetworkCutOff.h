#pragma once

#include <string>

// Fuzz targets that build a Transport (or a processor, which owns one) broadcast from its
// construction on. They run only with the network cut off: in a network namespace of their own
// (scripts/fuzz.sh and ctest start them under `unshare -n`) whose only interface is loopback.
namespace fuzzsupport
{
struct NetworkVerdict
{
    bool cutOff = false;
    std::string reason; // why not, when not
};

// Whether this process runs in a namespace other than process 1's in which every interface that
// getifaddrs lists is a loopback interface.
NetworkVerdict currentNetwork();

// Ends the process with a clear message (exit status 3) unless the network is cut off. Call it
// before anything opens a socket.
void requireNetworkCutOff (const char* targetName);
} // namespace fuzzsupport
