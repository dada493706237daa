#pragma once

#include "Endpoint.h"

#include <cstdint>
#include <optional>

// Who holds each direction of the device. A session holds a direction from a granted claim for
// as long as it keeps claiming: a claim older than holdMs lets it go. Times are wrapping
// millisecond readings; ages are unsigned differences.
class DirectionHolders
{
public:
    static constexpr uint32_t holdMs = 3000;

    struct Holder
    {
        uint32_t session = 0;
        Endpoint claimer;     // where its claims came from; the return stream goes there
        uint32_t lastClaimMs = 0;
    };

    // A claim of direction (1 send, 2 return) by session from claimer. Returns true (busy) when
    // another session holds the direction; the holder is then left as it is. Otherwise session
    // holds the direction from now on, from claimer's address and port.
    bool claim (uint16_t direction, uint32_t session, const Endpoint& claimer, uint32_t nowMs);

    std::optional<Holder> holder (uint16_t direction, uint32_t nowMs) const;

    void forget();

private:
    static int slot (uint16_t direction) noexcept { return direction == 1 ? 0 : 1; }

    std::optional<Holder> holders[2];
};
