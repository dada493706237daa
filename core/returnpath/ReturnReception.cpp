#include "returnpath/ReturnReception.h"

#include "engine/ConnectionCycle.h"
#include "returnpath/PlaybackRing.h"
#include "engine/Transport.h"
#include "wire/WireFormat.h"

#include <opus.h>

#include <algorithm>

namespace
{
constexpr int framesPerPacket = 960;       // 20 ms of stereo at 48 kHz
constexpr uint32_t concealmentLimit = 15;  // frames made up for one packet; a longer gap resets
constexpr uint32_t lateOrRepeated = 0x80000000u;

void requestRestart (const ReturnReception& target) noexcept
{
    PlaybackRing::requestRestart (target.resyncRequest);
}

// One decoded packet into the ring; a full ring drops it and asks the audio side to start over.
void store (const ReturnReception& target, const ConnectionCycle& cycle) noexcept
{
    if (! target.ring.writeDecoded (cycle.decodeBuffer.data()))
    {
        target.droppedBlocks.fetch_add (1, std::memory_order_relaxed);
        requestRestart (target);
    }
}

// The stream cannot be followed any more: the next accepted packet starts it afresh, whatever
// its sequence, and the audio side starts over from an empty ring.
void failDecode (const ReturnReception& target, ConnectionCycle& cycle) noexcept
{
    target.droppedBlocks.fetch_add (1, std::memory_order_relaxed);
    cycle.decoderPrimed = false;
    cycle.resetDecoder();
    requestRestart (target);
}

bool accepts (const ReturnReception& target, const ConnectionCycle& cycle, const PacketHeader& header,
              const juce::String& senderAddress, int senderPort)
{
    return ! target.isSend
        && cycle.activeSnapshot
        && target.state == TransportState::Connected
        && senderAddress == cycle.deviceAddress
        && senderPort == wire::audioPort
        && header.session == cycle.deviceSession
        && cycle.opusDecoder != nullptr; // never the case while receiving; guards the codec calls
}
} // namespace

void receiveOpusAudio (const ReturnReception& target, ConnectionCycle& cycle, const PacketHeader& header,
                       const uint8_t* payload, const juce::String& senderAddress, int senderPort)
{
    if (! accepts (target, cycle, header, senderAddress, senderPort))
        return;

    const auto sequence = header.sequence;
    uint32_t gap = 0;

    // An unprimed decoder takes the packet whatever its sequence: there is nothing to compare with.
    if (cycle.decoderPrimed)
    {
        gap = sequence - cycle.expectedSequence;

        if (gap >= lateOrRepeated)
            return;

        if (gap > 0)
            target.lostPackets.fetch_add (gap, std::memory_order_relaxed);

        // After a long gap the decoder's history no longer fits what follows.
        if (gap > concealmentLimit)
            cycle.resetDecoder();
    }

    auto* const pcm = cycle.decodeBuffer.data();

    for (uint32_t i = 0, n = std::min (gap, concealmentLimit); i < n; ++i)
    {
        if (opus_decode (cycle.opusDecoder, nullptr, 0, pcm, framesPerPacket, 0) != framesPerPacket)
        {
            failDecode (target, cycle);
            return;
        }

        store (target, cycle);
    }

    // Anything but exactly 20 ms, an error code included, is a failure.
    if (opus_decode (cycle.opusDecoder, payload, header.payloadLength, pcm, framesPerPacket, 0)
        != framesPerPacket)
    {
        failDecode (target, cycle);
        return;
    }

    store (target, cycle);

    cycle.expectedSequence = sequence + 1;
    cycle.decoderPrimed = true;
    cycle.lastAudioMs = cycle.nowMs;
    cycle.streaming = true;
    target.rxPackets.fetch_add (1, std::memory_order_relaxed);
}

void receiveOpusAudio (TransportNetworkSide& transport, ConnectionCycle& cycle, const PacketHeader& header,
                       const uint8_t* payload, const juce::String& senderAddress, int senderPort)
{
    // Only this thread writes state, so its own last write is what a relaxed load returns.
    const ReturnReception target { transport.playbackRing,
                                   transport.rxPackets,
                                   transport.lostPackets,
                                   transport.droppedBlocks,
                                   transport.resyncRequest,
                                   transport.isSend,
                                   transport.state.load (std::memory_order_relaxed) };

    receiveOpusAudio (target, cycle, header, payload, senderAddress, senderPort);
}
