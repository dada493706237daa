#include "DirectionHolders.h"

bool DirectionHolders::claim (uint16_t direction, uint32_t session, const Endpoint& claimer, uint32_t nowMs)
{
    const auto current = holder (direction, nowMs);
    if (current && current->session != session)
        return true;

    holders[slot (direction)] = Holder { session, claimer, nowMs };
    return false;
}

std::optional<DirectionHolders::Holder> DirectionHolders::holder (uint16_t direction, uint32_t nowMs) const
{
    const auto& h = holders[slot (direction)];
    if (h && static_cast<uint32_t> (nowMs - h->lastClaimMs) < holdMs)
        return h;
    return std::nullopt;
}

void DirectionHolders::forget()
{
    holders[0].reset();
    holders[1].reset();
}
