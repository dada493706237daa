#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the emulator is told on its command line. The defaults play a well-behaved device.
struct EmulatorOptions
{
    // Identity
    std::string name = "Studio-00A1F3";   // sent as it is, 1 to 64 bytes
    std::optional<uint32_t> session;      // a random non-zero one when absent
    int extraNames = 0;                   // further devices announced with every Announce

    // Control side scenarios
    bool silent = false;                  // never answer a Claim
    bool busy = false;                    // always answer busy
    bool announce = true;                 // answer Discover
    int replyPort = 45678;                // the port that ClaimReply comes from
    uint32_t replySessionXor = 0;         // spoils the session of every ClaimReply

    // Return stream
    double toneHz = 1000.0;
    std::optional<double> toneRightHz;    // the left tone when absent
    double toneDbfs = -12.0;
    uint32_t firstSequence = 0;
    int opusFrameMs = 20;                 // 10 makes packets the plug-in cannot use
    double driftPpm = 0.0;                // + runs the device clock fast
    uint32_t dropEvery = 0;               // 0: off
    std::vector<uint32_t> dropSequences;
    double dropPercent = 0.0;             // random drops, drawn from seed
    uint32_t duplicateEvery = 0;
    uint32_t reorderEvery = 0;            // swaps packet N with N + 1; at least 2
    int jitterMs = 0;
    uint32_t seed = 1;

    // Send stream
    std::string wavPath;                  // empty: the samples are not kept
};

struct ParsedOptions
{
    bool ok = false;
    bool helpRequested = false;
    EmulatorOptions options;
    std::string error; // what was wrong, when not ok
};

ParsedOptions parseOptions (const std::vector<std::string>& arguments);

const char* optionsUsage();

// Strict unsigned parsing: decimal, or hexadecimal with 0x; the whole text must be a number
// not above limit.
std::optional<uint64_t> parseUnsigned (const std::string& text, uint64_t limit);
