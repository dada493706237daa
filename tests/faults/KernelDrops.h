#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Datagrams that the kernels between the device and the plug-in threw away, read from /proc:
// a full receive buffer of one socket, or a full queue of a network interface. When a fault run
// floods the plug-in, an audio packet lost there is the network's loss, not the device's, and
// the plug-in rightly counts it as lost.
namespace kernelDrops
{
// The "drops" column of /proc/net/udp (this process's network namespace) for the IPv4 socket
// bound to that local port, on any address; 0 when there is none.
uint64_t ofUdpSocket (int localPort);

// Sum over the interfaces of one namespace (/proc/<pid>/net/dev, "self" for our own) of the
// packets dropped on receive and on transmit.
uint64_t ofInterfaces (const std::string& pid = "self");
} // namespace kernelDrops
