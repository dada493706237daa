#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Everything that opens a socket, builds a Transport, loads a plug-in or runs the device emulator
// must run inside the private test network of tools/testnet/testnet.sh. These checks refuse the
// machine's own network namespace.
namespace testnet
{
struct Verdict
{
    bool allowed = false;
    std::string reason;
};

struct InterfaceAddress
{
    std::string interfaceName;
    uint32_t ipv4 = 0; // host byte order, a.b.c.d as (a << 24) | (b << 16) | (c << 8) | d
};

struct Observation
{
    bool insideHarnessNamespace = false; // one of the two namespaces that testnet.sh made
    bool sameNamespaceAsInit = false;    // shares process 1's namespace (when that is readable)
    std::vector<InterfaceAddress> addresses;
};

// Pure rule: the process runs in a namespace of the harness, not in process 1's, and every
// IPv4 address it sees is loopback or one of the test network's own (10.200.0.0/24).
Verdict judge (const Observation& seen);

// The rule applied to this process.
Verdict currentProcess();

// Ends the process with a clear message unless it runs inside the test network. Call it before
// any socket is opened.
void requireTestNetwork();

// The harness's environment, for tests that start the device emulator.
std::string deviceNamespace();
std::string hostAddress();
std::string deviceAddress();
} // namespace testnet
