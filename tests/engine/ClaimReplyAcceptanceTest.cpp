#include <gtest/gtest.h>

#include "engine/ConnectionStateMachine.h"
#include "wire/WireFormat.h"

namespace
{
constexpr uint32_t ownSession = 0xC0FFEE01;

struct ReplyCase
{
    const char* what;
    const char* sender;
    int port;
    uint32_t session;
    uint16_t flags;
    bool isSend;
    bool active;
    bool accepted;
};

// gtest uses this to label each parameter in test names and failure output. Only the description
// is printed.
void PrintTo (const ReplyCase& c, std::ostream* os)
{
    *os << c.what;
}

class ClaimReplyAcceptance : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P (ClaimReplyAcceptance, FollowsSenderSessionDirectionAndActive)
{
    const auto& c = GetParam();
    PacketHeader header;
    header.type = static_cast<uint8_t> (PacketType::ClaimReply);
    header.session = c.session;
    header.flags = c.flags;

    EXPECT_EQ (isClaimReplyAccepted (header, c.sender, c.port, "10.200.0.2", ownSession, c.isSend, c.active),
               c.accepted);
}

INSTANTIATE_TEST_SUITE_P (
    Replies, ClaimReplyAcceptance,
    ::testing::Values (
        ReplyCase { "return granted", "10.200.0.2", 45678, ownSession, 2, false, true, true },
        ReplyCase { "return busy", "10.200.0.2", 45678, ownSession, 0x8002, false, true, true },
        ReplyCase { "send granted", "10.200.0.2", 45678, ownSession, 1, true, true, true },
        ReplyCase { "send busy", "10.200.0.2", 45678, ownSession, 0x8001, true, true, true },
        ReplyCase { "other direction", "10.200.0.2", 45678, ownSession, 1, false, true, false },
        ReplyCase { "other direction busy", "10.200.0.2", 45678, ownSession, 0x8002, true, true, false },
        ReplyCase { "audio port", "10.200.0.2", 45679, ownSession, 2, false, true, false },
        ReplyCase { "other session", "10.200.0.2", 45678, ownSession ^ 1, 2, false, true, false },
        ReplyCase { "other address", "10.200.0.3", 45678, ownSession, 2, false, true, false },
        ReplyCase { "inactive", "10.200.0.2", 45678, ownSession, 2, false, false, false }));

TEST (ClaimReplyAcceptanceWithoutDevice, NothingIsAcceptedWhileNoDeviceIsConnected)
{
    PacketHeader header;
    header.session = ownSession;
    header.flags = 2;
    // With no device address, even a sender that would otherwise match is refused, and so is an
    // empty sender.
    EXPECT_FALSE (isClaimReplyAccepted (header, "10.200.0.2", 45678, {}, ownSession, false, true));
    EXPECT_FALSE (isClaimReplyAccepted (header, {}, 45678, {}, ownSession, false, true));
}
} // namespace
