#pragma once

#include "DirectionHolders.h"
#include "Endpoint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The device's control port: what it answers to Discover and Claim. Pure decisions; the caller
// builds and sends the packets.
class ControlResponder
{
public:
    struct Announcement
    {
        std::string name;
        uint32_t session = 0;
    };

    struct ClaimAnswer
    {
        uint32_t session = 0; // the claimer's, unless a scenario spoils it
        uint16_t flags = 0;   // the claimed direction, plus 0x8000 when busy
    };

    struct Scenario
    {
        bool silent = false;          // no answer to any Claim
        bool busy = false;            // every answer says busy
        bool announce = true;         // answer Discover
        uint32_t replySessionXor = 0;
    };

    // extraSessions: one session for each further device announced with "Extra-NNNNNN".
    ControlResponder (std::string name, uint32_t session, const std::vector<uint32_t>& extraSessions,
                      Scenario scenario);

    // Every Announce that one Discover gets, the device's own first; none while announcing is off.
    std::vector<Announcement> answerDiscover() const;

    // The answer to a valid Claim of direction (1 or 2), or none when the device stays silent.
    // A granted claim makes session the holder of that direction.
    std::optional<ClaimAnswer> answerClaim (uint16_t direction, uint32_t session, const Endpoint& from,
                                            uint32_t nowMs);

    // The holder of the Return direction, to which the Opus stream goes.
    std::optional<DirectionHolders::Holder> returnHolder (uint32_t nowMs) const;

    uint32_t session() const noexcept { return ownSession; }
    const std::string& name() const noexcept { return ownName; }

    // A restarted device: new session, and every direction is free again.
    void restart (uint32_t newSession);
    void setSession (uint32_t newSession) noexcept { ownSession = newSession; }

    Scenario& scenario() noexcept { return settings; }

    static std::string extraName (int index); // 1 -> "Extra-000001"

private:
    std::string ownName;
    uint32_t ownSession;
    std::vector<Announcement> extras;
    Scenario settings;
    DirectionHolders holders;
};

// A random session, never 0.
uint32_t randomSession();
