/*
 * Feeds Opus packets from a real encoder straight into receiveOpusAudio and checks what lands in
 * the playback ring, the shared counters and the connection cycle. The fixture owns the ring, four
 * atomic counters, the direction flag and the transport state, and binds them into a
 * ReturnReception for each packet. The cycle carries the decoder, the expected device address and
 * session, the clock and the sequence state. Tests cover ignored packets, priming by the first
 * packet, sequence gaps with concealment, late packets and wrap, decode failures, a full ring and
 * arbitrary payloads.
 */
#include "engine/ConnectionCycle.h"
#include "returnpath/PlaybackRing.h"
#include "returnpath/ReturnReception.h"
#include "wire/WireFormat.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Packets from any other address or session are ignored, and receive sends from these by default.
const juce::String deviceAddress { "10.200.0.2" };
constexpr uint32_t deviceSession = 0x5EED0001;

// A real decoder fed by a real encoder playing a 440 Hz tone, and the counters and ring that
// reception moves. No socket and no thread: the packets are handed over directly.
struct ReturnReceptionTest : testing::Test
{
    std::unique_ptr<PlaybackRing> ring = std::make_unique<PlaybackRing>();
    // These are the counters reception moves: packets decoded, packets lost to sequence gaps,
    // frames dropped on a decode failure or for lack of room, and resync requests.
    std::atomic<uint32_t> rxPackets { 0 }, lostPackets { 0 }, droppedBlocks { 0 }, resyncRequest { 0 };
    bool isSend = false;
    TransportState state = TransportState::Connected;
    ConnectionCycle cycle;
    OpusEncoder* encoder = nullptr;
    double tonePhase = 0.0;

    void SetUp() override
    {
        int error = 0;
        // Both ends run at 48 kHz stereo, so a 960-frame packet decodes to 1,920 interleaved
        // samples.
        cycle.opusDecoder = opus_decoder_create (48000, 2, &error);
        ASSERT_EQ (error, OPUS_OK);
        encoder = opus_encoder_create (48000, 2, OPUS_APPLICATION_AUDIO, &error);
        ASSERT_EQ (error, OPUS_OK);
        opus_encoder_ctl (encoder, OPUS_SET_BITRATE (64000));

        cycle.deviceAddress = deviceAddress;
        cycle.deviceSession = deviceSession;
        // The clock starts at 5000 ms, so a lastAudioMs of 5000 shows an accepted packet and 0
        // shows that none was accepted.
        cycle.activeSnapshot = true;
        cycle.nowMs = 5000;
    }

    void TearDown() override
    {
        opus_encoder_destroy (encoder);
        opus_decoder_destroy (cycle.opusDecoder);
    }

    // A new connection cycle with a new codec pair, an empty ring and zeroed counters.
    void startOver()
    {
        // The codecs are destroyed before the cycle is replaced, because resetting the cycle
        // overwrites its decoder pointer. SetUp then makes a fresh pair.
        TearDown();
        ring = std::make_unique<PlaybackRing>();
        rxPackets = lostPackets = droppedBlocks = resyncRequest = 0;
        cycle = ConnectionCycle {};
        // Restarting the phase makes each run encode the same tone from its start.
        tonePhase = 0.0;
        SetUp();
    }

    // The next stretch of the tone as one Opus packet; 960 frames is the normal 20 ms.
    std::vector<uint8_t> tonePacket (int frames = 960)
    {
        std::vector<int16_t> pcm (static_cast<size_t> (frames) * 2);
        for (int i = 0; i < frames; ++i)
        {
            const auto v = static_cast<int16_t> (8000.0 * std::sin (tonePhase));
            // The phase advances by 2π · 440 / 48000 per frame, and both channels get the same
            // value at amplitude 8000.
            tonePhase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
            pcm[2 * (size_t) i] = pcm[2 * (size_t) i + 1] = v;
        }
        // The buffer is sized to the largest payload the wire allows, then cut to the encoded
        // length. A failed encode leaves an empty payload and a test failure.
        std::vector<uint8_t> packet (wire::maxOpusPayload);
        const auto length = opus_encode (encoder, pcm.data(), frames, packet.data(), (opus_int32) packet.size());
        EXPECT_GT (length, 0);
        packet.resize ((size_t) std::max (length, 0));
        return packet;
    }

    void receive (uint32_t sequence, const std::vector<uint8_t>& payload,
                  const juce::String& from = deviceAddress, int port = wire::audioPort,
                  uint32_t session = deviceSession)
    {
        PacketHeader header;
        header.type = static_cast<uint8_t> (PacketType::OpusAudio);
        header.session = session;
        header.sequence = sequence;
        header.payloadLength = static_cast<uint16_t> (payload.size());

        // Built per call from references, so reception updates the fixture's ring, counters and
        // flags directly.
        const ReturnReception target { *ring, rxPackets, lostPackets, droppedBlocks, resyncRequest, isSend, state };
        receiveOpusAudio (target, cycle, header, payload.data(), from, port);
    }

    void receiveTone (uint32_t sequence) { receive (sequence, tonePacket()); }

    uint32_t written() const { return ring->ringWrite.load(); }

    // Drains the ring as if the audio side had played everything.
    void drain() { ring->ringRead.store (ring->ringWrite.load()); }

    // Leaves the ring with the given fill, keeping the write position.
    void setFill (uint32_t fill) { ring->ringRead.store (ring->ringWrite.load() - fill); }

    // Indices are masked like the ring's own, so a range that runs past the end wraps to the
    // start.
    bool isSilent (uint32_t firstSample, uint32_t count) const
    {
        for (uint32_t i = 0; i < count; ++i)
            if (ring->ring[(firstSample + i) & PlaybackRing::mask] != 0)
                return false;
        return true;
    }
};

TEST_F (ReturnReceptionTest, IgnoresPacketsThatAreNotFromTheConnectedStream)
{
    // Each case breaks one condition of an accepted packet. The suffix case shows that the address
    // must match whole, not just as a prefix.
    const struct
    {
        const char* what;
        bool isSend;
        bool active;
        TransportState state;
        const char* from;
        int port;
        uint32_t session;
    } cases[] = {
        { "send direction", true, true, TransportState::Connected, "10.200.0.2", wire::audioPort, deviceSession },
        { "inactive", false, false, TransportState::Connected, "10.200.0.2", wire::audioPort, deviceSession },
        { "searching", false, true, TransportState::Searching, "10.200.0.2", wire::audioPort, deviceSession },
        { "connecting", false, true, TransportState::Connecting, "10.200.0.2", wire::audioPort, deviceSession },
        { "direction busy", false, true, TransportState::DirectionBusy, "10.200.0.2", wire::audioPort, deviceSession },
        { "socket error", false, true, TransportState::SocketError, "10.200.0.2", wire::audioPort, deviceSession },
        { "other address", false, true, TransportState::Connected, "10.200.0.3", wire::audioPort, deviceSession },
        { "address with a suffix", false, true, TransportState::Connected, "10.200.0.20", wire::audioPort, deviceSession },
        { "control port", false, true, TransportState::Connected, "10.200.0.2", wire::controlPort, deviceSession },
        { "other session", false, true, TransportState::Connected, "10.200.0.2", wire::audioPort, deviceSession + 1 },
    };

    const auto packet = tonePacket();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        isSend = c.isSend;
        cycle.activeSnapshot = c.active;
        state = c.state;

        // Unprimed, so the packet would be taken whatever its sequence if it were accepted.
        receive (1000, packet, c.from, c.port, c.session);

        EXPECT_EQ (written(), 0u);
        EXPECT_EQ (rxPackets.load() + lostPackets.load() + droppedBlocks.load() + resyncRequest.load(), 0u);
        EXPECT_FALSE (cycle.decoderPrimed);
        EXPECT_FALSE (cycle.streaming);
        EXPECT_EQ (cycle.lastAudioMs, 0u);
    }
}

TEST_F (ReturnReceptionTest, TakesTheFirstPacketWhateverItsSequence)
{
    receiveTone (1000);

    // 960 stereo frames give 1,920 samples. The stream then expects the next sequence and stamps
    // the current clock.
    EXPECT_EQ (written(), 1920u);
    EXPECT_FALSE (isSilent (0, 1920));
    EXPECT_EQ (rxPackets.load(), 1u);
    EXPECT_EQ (lostPackets.load(), 0u);
    EXPECT_EQ (resyncRequest.load(), 0u);
    EXPECT_TRUE (cycle.decoderPrimed);
    EXPECT_TRUE (cycle.streaming);
    EXPECT_EQ (cycle.expectedSequence, 1001u);
    EXPECT_EQ (cycle.lastAudioMs, 5000u);

    receiveTone (1001);
    EXPECT_EQ (written(), 3840u);
    EXPECT_EQ (lostPackets.load(), 0u);
    EXPECT_EQ (cycle.expectedSequence, 1002u);
}

TEST_F (ReturnReceptionTest, CountsSequenceGapsAndConcealsUpToFifteenFrames)
{
    const struct
    {
        uint32_t gap;
        uint32_t framesStored; // concealment frames and the packet's own
        bool decoderReset;     // a reset decoder conceals with silence
    } cases[] = {
        { 0, 1, false },
        { 3, 4, false },
        { 15, 16, false },
        { 16, 16, true },
        { 40, 16, true },
        { 0x7FFFFFFF, 16, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "gap " << c.gap);
        startOver();
        receiveTone (999);
        receiveTone (1000); // expecting 1001, with some history in the decoder
        const auto before = written();
        // The gap is the number of skipped sequences: 1001 + 3 counts three lost packets.
        const auto sequence = 1001 + c.gap;

        receiveTone (sequence);

        // Every skipped sequence counts as lost even when only fifteen are concealed. Gap 40 still
        // stores 15 concealment frames plus the packet's own.
        EXPECT_EQ (lostPackets.load(), c.gap);
        EXPECT_EQ (written() - before, c.framesStored * 1920u);
        EXPECT_EQ (rxPackets.load(), 3u);
        EXPECT_EQ (droppedBlocks.load(), 0u);
        EXPECT_EQ (resyncRequest.load(), 0u);
        EXPECT_EQ (cycle.expectedSequence, sequence + 1);
        EXPECT_TRUE (cycle.decoderPrimed) << "a long gap resets the decoder but keeps the stream";
        if (c.gap > 0)
        {
            // Up to 15 lost packets, the decoder conceals from its history, so the first concealed
            // frame carries sound. Past that it is reset first and conceals with silence.
            EXPECT_EQ (isSilent (before, 1920), c.decoderReset);
        }
    }
}

TEST_F (ReturnReceptionTest, IgnoresLateAndRepeatedPackets)
{
    const struct
    {
        uint32_t expected;
        uint32_t sequence;
    } cases[] = {
        { 1001, 1000 },                // the last packet again
        { 1001, 1001u + 0x80000000u }, // half the sequence space away counts as late
        { 0, 0xFFFFFFFFu },            // late across the wrap
        { 1001, 1 },
    };

    receiveTone (1000);
    const auto before = written();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sequence " << c.sequence);
        // Setting the expectation directly lets each case be judged against its own expected
        // sequence.
        cycle.expectedSequence = c.expected;
        // A later clock shows that a rejected packet leaves lastAudioMs at 5000.
        cycle.nowMs = 9000;

        receiveTone (c.sequence);

        EXPECT_EQ (written(), before);
        EXPECT_EQ (rxPackets.load(), 1u);
        EXPECT_EQ (lostPackets.load() + droppedBlocks.load() + resyncRequest.load(), 0u);
        EXPECT_EQ (cycle.expectedSequence, c.expected);
        EXPECT_EQ (cycle.lastAudioMs, 5000u);
        EXPECT_TRUE (cycle.decoderPrimed);
    }
}

TEST_F (ReturnReceptionTest, SequenceWrapsFromTheTopToZero)
{
    // 0xFFFFFFFF + 1 wraps to 0, so 0 is expected next and packet 0 counts no loss.
    receiveTone (0xFFFFFFFFu);
    EXPECT_EQ (cycle.expectedSequence, 0u);

    receiveTone (0);
    EXPECT_EQ (lostPackets.load(), 0u);
    EXPECT_EQ (rxPackets.load(), 2u);
    EXPECT_EQ (written(), 3840u);
}

TEST_F (ReturnReceptionTest, APacketOfOtherThanTwentyMillisecondsIsADecodeFailure)
{
    // Runs once with no gap and once with three lost packets before the bad one, in the same
    // cycle. Each run's first packet primes the stream again, since the previous run left it
    // unprimed.
    for (const uint32_t gap : { 0u, 3u })
    {
        SCOPED_TRACE (testing::Message() << "gap " << gap);
        drain();
        rxPackets = lostPackets = droppedBlocks = resyncRequest = 0;
        receiveTone (cycle.expectedSequence);
        const auto expected = cycle.expectedSequence;
        const auto before = written();
        cycle.nowMs = 7000;

        // A 480-frame packet is 10 ms, not the 20 ms frame reception expects. It counts as one
        // dropped block and one resync request.
        receive (expected + gap, tonePacket (480));

        EXPECT_EQ (droppedBlocks.load(), 1u);
        EXPECT_EQ (resyncRequest.load(), 1u);
        EXPECT_EQ (lostPackets.load(), gap);
        EXPECT_EQ (written() - before, gap * 1920u) << "concealment stays, the packet does not";
        EXPECT_EQ (rxPackets.load(), 1u);
        EXPECT_FALSE (cycle.decoderPrimed);
        EXPECT_EQ (cycle.expectedSequence, expected);
        EXPECT_EQ (cycle.lastAudioMs, 5000u);
        EXPECT_TRUE (cycle.streaming);

        // The stream starts afresh: no loss is counted for whatever comes next.
        cycle.nowMs = 5000;
        // The stream is unprimed, so a packet 77 sequences on is taken without loss and the
        // expectation restarts after it.
        receiveTone (expected + 77);
        EXPECT_EQ (lostPackets.load(), gap);
        EXPECT_EQ (rxPackets.load(), 2u);
        EXPECT_EQ (cycle.expectedSequence, expected + 78);
    }
}

TEST_F (ReturnReceptionTest, AFrameWithoutRoomIsDroppedButThePacketStillCounts)
{
    const struct
    {
        uint32_t fill;
        uint32_t gap;
        uint32_t stored;
        uint32_t dropped;
    } cases[] = {
        { 63616, 0, 1, 0 }, // exactly 1,920 samples free
        { 63618, 0, 0, 1 },
        { 61696, 3, 2, 2 }, // room for two of the four frames: the first two go in
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "fill " << c.fill << ", gap " << c.gap);
        drain();
        rxPackets = lostPackets = droppedBlocks = resyncRequest = 0;
        receiveTone (cycle.expectedSequence);
        const auto sequence = cycle.expectedSequence + c.gap;
        // Setting the fill moves only the read index, so the free room is 65,536 minus the fill:
        // exactly 1,920 for 63,616 and 1,918 for 63,618.
        setFill (c.fill);
        const auto before = written();

        receiveTone (sequence);

        // With fill 61,696 there is room for two frames. The three concealment frames and the
        // packet's own arrive in order, so the first two are stored and the last two each count a
        // drop and a resync request.
        EXPECT_EQ (written() - before, c.stored * 1920u);
        EXPECT_EQ (droppedBlocks.load(), c.dropped);
        EXPECT_EQ (resyncRequest.load(), c.dropped);
        EXPECT_EQ (rxPackets.load(), 2u);
        EXPECT_EQ (cycle.expectedSequence, sequence + 1);
        EXPECT_TRUE (cycle.decoderPrimed);
    }
}

// Whatever the device sends as payload, each accepted packet is either decoded or counted as a
// decode failure, and the ring stays consistent.
TEST_F (ReturnReceptionTest, AnyPayloadIsDecodedOrCountedAsAFailure)
{
    // A fixed seed keeps the payloads the same on every run.
    std::mt19937 random (20240611);
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < 300; ++i)
    {
        // Lengths run from 1 to the largest payload, so no payload is empty.
        std::vector<uint8_t> p (1 + random() % wire::maxOpusPayload);
        for (auto& b : p)
            b = static_cast<uint8_t> (random());
        payloads.push_back (std::move (p));
    }
    payloads.push_back ({ 0xFF, 0xFF, 0xFF }); // a code-3 packet claiming more frames than it has
    payloads.push_back ({ 0x00 });             // a table-of-contents byte alone
    payloads.push_back (std::vector<uint8_t> (wire::maxOpusPayload, 0xFF));

    uint32_t sequence = 0;
    for (const auto& p : payloads)
    {
        // Draining before each packet leaves room, so a frame not stored comes from decoding, not
        // from a full ring.
        drain();
        const auto outcomesBefore = rxPackets.load() + droppedBlocks.load();
        const auto before = written();

        // Sequences are consecutive, so no loss is counted and at most one frame can be stored.
        receive (sequence++, p);

        // Each accepted packet ends in exactly one of the two outcomes, decoded or dropped.
        ASSERT_EQ (rxPackets.load() + droppedBlocks.load(), outcomesBefore + 1) << "payload of " << p.size();
        ASSERT_EQ (lostPackets.load(), 0u);
        const auto stored = written() - before;
        ASSERT_TRUE (stored == 0 || stored == 1920) << stored;
    }
    // At least one random payload must fail, which shows the failure branch was exercised.
    EXPECT_GT (droppedBlocks.load(), 0u);
}
} // namespace
