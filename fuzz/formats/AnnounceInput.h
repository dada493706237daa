#pragma once

#include "ByteStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Input of the Announce target: a sequence of steps, each a step byte, a length byte and that
// many bytes of text. The step byte:
//   bits 0-1  the sender's address (senders below)
//   bits 2-3  the Announce's session (sessions below; 0 makes the packet invalid)
//   bits 4-5  the time that passes before the step (advancesMs below)
//   bit 6     the text is a device choice (as the user or a saved project makes it) instead of
//             an Announce's name
// Bit 7 is unused.
namespace announceInput
{
constexpr const char* senders[] = { "10.200.0.2", "10.200.0.3", "10.200.0.20", "192.168.7.1" };
constexpr uint32_t sessions[] = { 1, 0x5EED0002, 0xFFFFFFFF, 0 };
constexpr uint32_t advancesMs[] = { 0, 100, 2500, 6000 };

struct Step
{
    bool isChoice = false;
    uint8_t sender = 0;  // index into senders
    uint8_t session = 0; // index into sessions
    uint8_t advance = 0; // index into advancesMs
    std::vector<uint8_t> text;
};

inline std::vector<Step> decode (const uint8_t* data, size_t size)
{
    fuzzinput::ByteReader in (data, size);
    std::vector<Step> steps;

    while (! in.atEnd())
    {
        const auto bits = in.u8();
        Step step;
        step.sender = bits & 3;
        step.session = (bits >> 2) & 3;
        step.advance = (bits >> 4) & 3;
        step.isChoice = (bits & 0x40) != 0;
        step.text = in.bytes (in.u8());
        steps.push_back (std::move (step));
    }

    return steps;
}

inline std::vector<uint8_t> encode (const std::vector<Step>& steps)
{
    fuzzinput::ByteWriter out;

    for (const auto& s : steps)
    {
        const auto length = std::min<size_t> (s.text.size(), 255);
        out.u8 (static_cast<uint8_t> ((s.sender & 3) | ((s.session & 3) << 2) | ((s.advance & 3) << 4)
                                      | (s.isChoice ? 0x40 : 0)))
            .u8 (static_cast<uint8_t> (length))
            .append ({ s.text.begin(), s.text.begin() + static_cast<std::ptrdiff_t> (length) });
    }

    return out.bytes();
}
} // namespace announceInput
