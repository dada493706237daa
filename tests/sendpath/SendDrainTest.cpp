/*
 * Drives the send-queue drain with a scripted socket writer. It checks the packets the drain
 * builds, the age limit, the per-turn block cap, the index and sequence wraps, and how each
 * failure is counted. The fixture owns the queue, sequence number, session, transport state and
 * counters that the drain is given, and the tests read them back after each call along with every
 * packet the fake writer recorded. queued() is the difference of the queue's free-running indices,
 * read through the probe.
 */
#include <gtest/gtest.h>

#include "sendpath/SendDrain.h"
#include "wire/WireFormat.h"
#include "Probes.h"

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace
{
// Records every packet and answers the readiness test and the writes from scripted results;
// once a script runs out it answers as a healthy socket would.
class FakeWriter final : public SendPacketWriter
{
public:
    struct Packet
    {
        juce::String host;
        int port = 0;
        std::vector<uint8_t> bytes;
    };

    int waitWritable() override
    {
        ++readinessTests;
        // With no script left, the socket reports itself writable.
        return next (readiness, 1);
    }

    int write (const juce::String& host, int port, const void* data, int length) override
    {
        const auto* p = static_cast<const uint8_t*> (data);
        packets.push_back ({ host, port, std::vector<uint8_t> (p, p + length) });
        // With no script left, a write reports the full length, as a healthy socket would.
        return next (writeResults, length);
    }

    std::deque<int> readiness, writeResults;
    std::vector<Packet> packets;
    int readinessTests = 0;

private:
    // Pops the next scripted result, or returns otherwise once the script is empty, so a test
    // scripts only the calls up to and around the one that fails.
    static int next (std::deque<int>& script, int otherwise)
    {
        if (script.empty())
            return otherwise;
        const auto r = script.front();
        script.pop_front();
        return r;
    }
};

struct DrainFixture
{
    DrainFixture() { packetBuffer.fill (0); }

    // Queues one block whose every sample is tag.
    void push (int16_t tag, uint32_t stamp)
    {
        int16_t pcm[TxBlock::samples];
        for (auto& s : pcm)
            s = tag;
        ASSERT_TRUE (queue->push (pcm, stamp));
    }

    void drain (uint32_t nowMs, bool active = true)
    {
        // The drain gets the fixture's own sequence, state and counters, and the tests read these
        // members afterwards to see what it did.
        drainSendQueue ({ *queue, sendSequence, sessionId, state, txPackets, droppedBlocks, ioErrors },
                        active, nowMs, "10.200.0.2", packetBuffer.data(), writer);
    }

    uint32_t queued() const { return TxQueueProbe::write (*queue).load() - TxQueueProbe::read (*queue).load(); }

    // The sequence number sits at byte 12 of the packet, and the samples begin at
    // wire::headerSize.
    static uint32_t sequenceOf (const FakeWriter::Packet& p) { return wire::getU32 (p.bytes.data() + 12); }
    static int16_t firstSampleOf (const FakeWriter::Packet& p)
    {
        return static_cast<int16_t> (wire::getU16 (p.bytes.data() + wire::headerSize));
    }

    std::unique_ptr<TxQueue> queue = std::make_unique<TxQueue>();
    uint32_t sendSequence = 0;
    uint32_t sessionId = 0xC0FFEE01u;
    std::atomic<TransportState> state { TransportState::Connected };
    std::atomic<uint32_t> txPackets { 0 }, droppedBlocks { 0 }, ioErrors { 0 };
    std::array<uint8_t, wire::receiveBufferSize> packetBuffer {};
    FakeWriter writer;
};
} // namespace

TEST (SendDrain, PacketCarriesTheBlockLittleEndianToTheAudioPort)
{
    DrainFixture f;
    int16_t pcm[TxBlock::samples] {};
    pcm[0] = -2;
    pcm[1] = 0x1234;
    pcm[TxBlock::samples - 1] = -32768;
    ASSERT_TRUE (f.queue->push (pcm, 0xA1B2C3D4u));
    f.sendSequence = 41;

    f.drain (0xA1B2C3D4u);

    ASSERT_EQ (f.writer.packets.size(), 1u);
    const auto& p = f.writer.packets[0];
    EXPECT_EQ (p.host, "10.200.0.2");
    EXPECT_EQ (p.port, 45679);
    // 1372 bytes is the header plus 672 two-byte samples. Bytes 24 to 27 hold 0x0540, which is
    // 1344, the byte count of the samples, least significant byte first. The samples then follow:
    // -2 is FE FF, 0x1234 is 34 12, and the last sample, -32768, is 00 80 at bytes 1370 and 1371.
    ASSERT_EQ (p.bytes.size(), 1372u);

    PacketHeader h;
    ASSERT_TRUE (parsePacket (p.bytes.data(), static_cast<int> (p.bytes.size()), h));
    EXPECT_EQ (h.type, static_cast<uint8_t> (PacketType::PcmAudio));
    EXPECT_EQ (h.flags, 0);
    EXPECT_EQ (h.session, 0xC0FFEE01u);
    EXPECT_EQ (h.sequence, 41u);
    EXPECT_EQ (h.timestampMs, 0xA1B2C3D4u);
    EXPECT_EQ (std::vector<uint8_t> (p.bytes.begin() + 24, p.bytes.begin() + 28),
               (std::vector<uint8_t> { 0x40, 0x05, 0x00, 0x00 }));
    EXPECT_EQ (std::vector<uint8_t> (p.bytes.begin() + 28, p.bytes.begin() + 32),
               (std::vector<uint8_t> { 0xFE, 0xFF, 0x34, 0x12 }));
    EXPECT_EQ (p.bytes[1370], 0x00);
    EXPECT_EQ (p.bytes[1371], 0x80);

    // A sent block spends one sequence number and counts one packet.
    EXPECT_EQ (f.sendSequence, 42u);
    EXPECT_EQ (f.txPackets.load(), 1u);
    EXPECT_EQ (f.droppedBlocks.load() + f.ioErrors.load(), 0u);
}

TEST (SendDrain, AgeIsAnUnsignedDifferenceWithA300MsLimit)
{
    struct Case
    {
        const char* what;
        uint32_t stamp, now;
        bool sent;
    };
    // The age is now minus stamp modulo 2^32. For example, 50 minus (0xFFFFFFFF - 99) gives 150,
    // which is within the limit, while 51 minus (0xFFFFFFFF - 249) gives 301, which is over it. A
    // stamp a few ms after the clock reading wraps to just below 2^32 and is still sent.
    const Case cases[] = {
        { "fresh", 5000, 5000, true },
        { "exactly 300 ms", 5000, 5300, true },
        { "301 ms", 5000, 5301, false },
        { "stamped after the clock reading (completed while the step runs)", 5001, 5000, true },
        { "stamped 40 ms after the clock reading", 5040, 5000, true },
        { "stamped after a reading taken just before the wrap", 3, 0xFFFFFFFEu, true },
        { "100 ms before the wrap, drained 50 ms after", 0xFFFFFFFFu - 99u, 50, true },
        { "250 ms before the wrap, drained 51 ms after", 0xFFFFFFFFu - 249u, 51, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrainFixture f;
        f.push (7, c.stamp);
        f.drain (c.now);

        EXPECT_EQ (f.queued(), 0u);
        EXPECT_EQ (f.txPackets.load(), c.sent ? 1u : 0u);
        EXPECT_EQ (f.droppedBlocks.load(), c.sent ? 0u : 1u);
        EXPECT_EQ (f.sendSequence, c.sent ? 1u : 0u);
        // A stale block is dropped before any readiness test and spends no sequence number.
        EXPECT_EQ (f.writer.readinessTests, c.sent ? 1 : 0);
    }
}

TEST (SendDrain, TakesAtMost16BlocksATurnAndTheSequenceRunsOn)
{
    DrainFixture f;
    for (int16_t tag = 0; tag < 20; ++tag)
        f.push (tag, 1000);

    // At most 16 blocks leave per call, so 4 of the 20 wait for the next call.
    f.drain (1000);
    EXPECT_EQ (f.writer.packets.size(), 16u);
    EXPECT_EQ (f.queued(), 4u);

    f.drain (1002);
    ASSERT_EQ (f.writer.packets.size(), 20u);
    EXPECT_EQ (f.queued(), 0u);

    for (size_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ (DrainFixture::sequenceOf (f.writer.packets[i]), i);
        EXPECT_EQ (DrainFixture::firstSampleOf (f.writer.packets[i]), static_cast<int16_t> (i));
    }
    EXPECT_EQ (f.txPackets.load(), 20u);

    // An empty queue ends the step at once.
    f.drain (1004);
    EXPECT_EQ (f.writer.packets.size(), 20u);
}

TEST (SendDrain, BlocksAcrossTheIndexWrapGoOutInSlotOrder)
{
    DrainFixture f;
    // Both indices start two short of the wrap, so the five blocks take indices 0xFFFFFFFE through
    // 2, and the read index ends at 3. The order of the first samples shows that the slots keep
    // the order of the indices across the wrap.
    TxQueueProbe::read (*f.queue).store (0xFFFFFFFEu);
    TxQueueProbe::write (*f.queue).store (0xFFFFFFFEu);
    for (int16_t tag = 0; tag < 5; ++tag)
        f.push (tag, 10);

    f.drain (10);

    ASSERT_EQ (f.writer.packets.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (DrainFixture::firstSampleOf (f.writer.packets[i]), static_cast<int16_t> (i));
    EXPECT_EQ (TxQueueProbe::read (*f.queue).load(), 3u);
}

TEST (SendDrain, InactiveOrUnconnectedTransportDropsWithoutSpendingNumbers)
{
    struct Case
    {
        bool active;
        TransportState state;
    };
    const Case cases[] = {
        { false, TransportState::Connected },
        { true, TransportState::Searching },
        { true, TransportState::Connecting },
        { true, TransportState::DirectionBusy },
        { true, TransportState::SocketError },
    };

    for (const auto& c : cases)
    {
        // Adds 100 in the inactive case so that its trace differs from the active one in the same
        // Connected state.
        SCOPED_TRACE (static_cast<int> (c.state) + (c.active ? 0 : 100));
        DrainFixture f;
        f.state.store (c.state);
        for (int16_t tag = 0; tag < 20; ++tag)
            f.push (tag, 1000);

        f.drain (1000, c.active);

        // Dropping still keeps to the 16-block cap, leaving 4 queued. It spends no sequence
        // number, readiness test or write.
        EXPECT_EQ (f.queued(), 4u);
        EXPECT_EQ (f.droppedBlocks.load(), 16u);
        EXPECT_EQ (f.sendSequence, 0u);
        EXPECT_TRUE (f.writer.packets.empty());
        EXPECT_EQ (f.writer.readinessTests, 0);
        EXPECT_EQ (f.txPackets.load() + f.ioErrors.load(), 0u);
    }
}

TEST (SendDrain, SocketTroubleLosesTheBlockAndSpendsItsNumber)
{
    struct Case
    {
        const char* what;
        int readiness;
        int writeResult;
        bool writeTried;
    };
    const Case cases[] = {
        { "not writable yet", 0, 0, false },
        { "socket error", -1, 0, false },
        { "failed write", 1, -1, true },
        { "nothing written", 1, 0, true },
        { "short write", 1, 1371, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrainFixture f;
        for (int16_t tag = 0; tag < 3; ++tag)
            f.push (tag, 1000);

        // The middle block meets the trouble; the others go out.
        f.writer.readiness = { 1, c.readiness, 1 };
        // When the readiness test fails, no write is tried, so the write script holds only the two
        // healthy writes. A short write of 1371 of the 1372 bytes counts as an error, just like a
        // failed one.
        f.writer.writeResults = c.writeTried ? std::deque<int> { 1372, c.writeResult, 1372 }
                                             : std::deque<int> { 1372, 1372 };
        f.drain (1000);

        EXPECT_EQ (f.queued(), 0u);
        EXPECT_EQ (f.ioErrors.load(), 1u);
        EXPECT_EQ (f.txPackets.load(), 2u);
        EXPECT_EQ (f.droppedBlocks.load(), 0u);
        // The lost block still spends number 1, so the receiver sees a gap between 0 and 2.
        EXPECT_EQ (f.sendSequence, 3u);

        // What reached the device: numbers 0 and 2, the gap showing the lost block.
        std::vector<uint32_t> delivered;
        // The fake records a packet even when its write is scripted to fail, so index 1 is skipped
        // in those cases.
        for (size_t i = 0; i < f.writer.packets.size(); ++i)
            if (! (c.writeTried && i == 1))
                delivered.push_back (DrainFixture::sequenceOf (f.writer.packets[i]));
        EXPECT_EQ (delivered, (std::vector<uint32_t> { 0, 2 }));
        EXPECT_EQ (f.writer.packets.size(), c.writeTried ? 3u : 2u);
    }
}

TEST (SendDrain, SequenceNumberWrapsToZero)
{
    DrainFixture f;
    // Starting at the largest value, the second packet carries 0, and the counter ends at 1.
    f.sendSequence = 0xFFFFFFFFu;
    f.push (1, 0);
    f.push (2, 0);

    f.drain (0);

    ASSERT_EQ (f.writer.packets.size(), 2u);
    EXPECT_EQ (DrainFixture::sequenceOf (f.writer.packets[0]), 0xFFFFFFFFu);
    EXPECT_EQ (DrainFixture::sequenceOf (f.writer.packets[1]), 0u);
    EXPECT_EQ (f.sendSequence, 1u);
}
