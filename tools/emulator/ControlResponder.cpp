/*
 * Decides how the emulated device answers Discover and Claim under the Scenario settings.
 * answerDiscover lists the device's own name and session first, then the extras. answerClaim
 * grants or refuses a direction through holders, and restart changes the session and clears those
 * holders.
 */
#include "ControlResponder.h"

#include "wire/WireFormat.h"

#include <cstdio>
#include <random>

ControlResponder::ControlResponder (std::string name, uint32_t session,
                                    const std::vector<uint32_t>& extraSessions, Scenario scenario)
    : ownName (std::move (name)), ownSession (session), settings (scenario)
{
    // Extras are numbered from 1, as Extra-000001, Extra-000002, in the order their sessions are
    // given.
    for (size_t i = 0; i < extraSessions.size(); ++i)
        extras.push_back ({ extraName (static_cast<int> (i) + 1), extraSessions[i] });
}

std::vector<ControlResponder::Announcement> ControlResponder::answerDiscover() const
{
    std::vector<Announcement> result;
    if (! settings.announce)
        return result;

    result.reserve (extras.size() + 1);
    result.push_back ({ ownName, ownSession });
    result.insert (result.end(), extras.begin(), extras.end());
    return result;
}

std::optional<ControlResponder::ClaimAnswer> ControlResponder::answerClaim (uint16_t direction, uint32_t session,
                                                                            const Endpoint& from, uint32_t nowMs)
{
    if (settings.silent)
        return std::nullopt;

    // When the scenario is busy, short-circuit evaluation leaves holders.claim uncalled, so
    // nothing is recorded.
    const bool busy = settings.busy || holders.claim (direction, session, from, nowMs);
    const auto flags = static_cast<uint16_t> (direction | (busy ? wire::claimReplyBusy : 0));
    // The flags echo the direction, with the busy bit added when the claim is refused; the session
    // goes back XORed with replySessionXor.
    return ClaimAnswer { session ^ settings.replySessionXor, flags };
}

std::optional<DirectionHolders::Holder> ControlResponder::returnHolder (uint32_t nowMs) const
{
    return holders.holder (wire::directionReturn, nowMs);
}

void ControlResponder::restart (uint32_t newSession)
{
    ownSession = newSession;
    holders.forget();
}

std::string ControlResponder::extraName (int index)
{
    char text[32];
    std::snprintf (text, sizeof text, "Extra-%06d", index);
    return text;
}

uint32_t randomSession()
{
    static std::random_device source;
    // Draws again until the value is nonzero, since parsePacket rejects session 0 for every type
    // except Discover.
    for (;;)
    {
        const auto value = static_cast<uint32_t> (source());
        if (value != 0)
            return value;
    }
}
