// The return stream's reception with any packets: payloads for a real decoder, any sequence
// numbers, packets from elsewhere, and the audio side playing from the ring in between. After
// every packet the ring and the counters must still tell a consistent story.

#include "formats/ReceptionInput.h"
#include "support/EntryPoints.h"
#include "support/Require.h"

#include "engine/ConnectionCycle.h"
#include "returnpath/PlaybackRing.h"
#include "returnpath/ReturnReception.h"
#include "wire/WireFormat.h"

#include <opus.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
using receptionInput::Refusal;

const juce::String deviceAddress { "10.200.0.2" };
constexpr uint32_t deviceSession = 0x5EED0001;
constexpr uint32_t frameSamples = PlaybackRing::packetSamples;
constexpr uint32_t mostFramesPerPacket = 16; // 15 concealed and the packet's own
constexpr uint32_t lateOrRepeated = 0x80000000u;

OpusDecoder* decoder = nullptr; // one for the process, reset at the start of every input

struct Reception
{
    std::unique_ptr<PlaybackRing> ring = std::make_unique<PlaybackRing>();
    std::atomic<uint32_t> rxPackets { 0 }, lostPackets { 0 }, droppedBlocks { 0 }, resyncRequest { 0 };
    uint32_t resyncSeen = 0;
    ConnectionCycle cycle;
};

// What a packet may change, taken before it. This thread plays both sides here, so every atomic
// is read and written with the default sequentially consistent order; none needs less.
struct Snapshot
{
    uint32_t write, read, rx, lost, dropped, resync, expectedSequence, lastAudioMs;
    bool primed, streaming;

    static Snapshot of (const Reception& r)
    {
        return { r.ring->ringWrite.load(), r.ring->ringRead.load(), r.rxPackets.load(), r.lostPackets.load(),
                 r.droppedBlocks.load(), r.resyncRequest.load(), r.cycle.expectedSequence,
                 r.cycle.lastAudioMs, r.cycle.decoderPrimed, r.cycle.streaming };
    }

    bool operator== (const Snapshot& o) const
    {
        return write == o.write && read == o.read && rx == o.rx && lost == o.lost && dropped == o.dropped
            && resync == o.resync && expectedSequence == o.expectedSequence && lastAudioMs == o.lastAudioMs
            && primed == o.primed && streaming == o.streaming;
    }
};

void checkRing (const PlaybackRing& ring)
{
    const auto fill = ring.ringWrite.load() - ring.ringRead.load();
    FUZZ_REQUIRE (fill % 2 == 0);
    FUZZ_REQUIRE (fill <= PlaybackRing::size);
    FUZZ_REQUIRE (std::isfinite (ring.step) && ring.step > 0.0f);
}

// The audio side's part of a block: the restart check and the drift control, then frames.
void play (Reception& r, uint32_t frames)
{
    r.ring->followRestartRequest (r.resyncRequest, r.resyncSeen);
    r.ring->trimAndSteer();
    checkRing (*r.ring);

    for (uint32_t i = 0; i < frames; ++i)
    {
        float frame[2] {};
        r.ring->readPlaybackFrame (frame);
        FUZZ_REQUIRE (std::abs (frame[0]) <= 1.0f && std::abs (frame[1]) <= 1.0f); // NaN fails too
    }

    checkRing (*r.ring);
}

uint32_t sequenceOf (const receptionInput::Packet& p, uint32_t expected)
{
    switch (p.mode)
    {
        case receptionInput::nearby: return expected + static_cast<uint32_t> (static_cast<int8_t> (p.sequenceField));
        case receptionInput::ahead: return expected + p.sequenceField;
        case receptionInput::absolute: return p.sequenceField;
        case receptionInput::expected: break;
    }
    return expected;
}

void receive (Reception& r, const receptionInput::Packet& p)
{
    auto& cycle = r.cycle;
    const auto refusal = p.refusal;

    PacketHeader header;
    header.type = static_cast<uint8_t> (PacketType::OpusAudio);
    header.session = refusal == Refusal::otherSession ? deviceSession + 1 : deviceSession;
    header.sequence = sequenceOf (p, cycle.expectedSequence);
    header.payloadLength = static_cast<uint16_t> (p.payload.size());

    const auto from = refusal == Refusal::otherAddress ? juce::String ("10.200.0.3") : deviceAddress;
    const auto port = refusal == Refusal::otherPort ? wire::controlPort : wire::audioPort;
    cycle.activeSnapshot = refusal != Refusal::inactive;
    const ReturnReception target { *r.ring, r.rxPackets, r.lostPackets, r.droppedBlocks, r.resyncRequest,
                                   refusal == Refusal::sendDirection,
                                   refusal == Refusal::notConnected ? TransportState::Connecting
                                                                    : TransportState::Connected };

    // The payload in a block of its own size: the codec must read none of the bytes behind it.
    const auto payload = std::make_unique<uint8_t[]> (p.payload.size());
    std::memcpy (payload.get(), p.payload.data(), p.payload.size());

    const auto before = Snapshot::of (r);
    receiveOpusAudio (target, cycle, header, payload.get(), from, port);
    const auto after = Snapshot::of (r);

    checkRing (*r.ring);
    FUZZ_REQUIRE (after.read == before.read); // the network side never moves the reader
    FUZZ_REQUIRE (after.resync - before.resync == after.dropped - before.dropped); // every drop asks for a restart

    const auto stored = after.write - before.write;
    FUZZ_REQUIRE (stored % frameSamples == 0 && stored <= mostFramesPerPacket * frameSamples);

    const auto gap = header.sequence - before.expectedSequence;
    if (refusal != Refusal::none || (before.primed && gap >= lateOrRepeated))
    {
        FUZZ_REQUIRE (after == before); // not ours, or late: no trace at all
        return;
    }

    // Every packet taken is either decoded and counted, or a counted failure.
    FUZZ_REQUIRE (after.lost - before.lost == (before.primed ? gap : 0u));
    const auto decoded = after.rx - before.rx;
    FUZZ_REQUIRE (decoded <= 1);

    if (decoded == 1)
    {
        FUZZ_REQUIRE (after.primed && after.streaming);
        FUZZ_REQUIRE (after.expectedSequence == header.sequence + 1);
        FUZZ_REQUIRE (after.lastAudioMs == cycle.nowMs);
    }
    else
    {
        FUZZ_REQUIRE (after.dropped > before.dropped);
        FUZZ_REQUIRE (! after.primed);
        FUZZ_REQUIRE (after.expectedSequence == before.expectedSequence);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    int error = OPUS_OK;
    decoder = opus_decoder_create (static_cast<opus_int32> (wire::sampleRate), 2, &error);
    if (error != OPUS_OK || decoder == nullptr)
    {
        std::fprintf (stderr, "fuzz_return_reception: no Opus decoder (%d)\n", error);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = receptionInput::decode (data, size);

    // A connection cycle with the device connected and streaming allowed, and an empty ring.
    Reception r;
    r.cycle.opusDecoder = decoder;
    r.cycle.resetDecoder();
    r.cycle.deviceAddress = deviceAddress;
    r.cycle.deviceSession = deviceSession;
    r.cycle.nowMs = 5000;

    // As the processor sets it for the host's rate.
    const auto rate = receptionInput::hostRates[input.hostRate];
    r.ring->baseStep = juce::jlimit (0.125f, 8.0f, static_cast<float> (48000.0 / rate));
    r.ring->step = r.ring->baseStep;

    for (const auto& packet : input.packets)
    {
        if (packet.plays)
            play (r, packet.playUnits * receptionInput::framesPerPlayUnit);

        receive (r, packet);
        r.cycle.nowMs += 20;
    }

    play (r, 1024);
    return 0;
}
