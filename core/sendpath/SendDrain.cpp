#include "sendpath/SendDrain.h"

#include "engine/ConnectionCycle.h"
#include "engine/Transport.h"
#include "wire/WireFormat.h"

void buildPcmAudioPacket (uint8_t* dest, uint32_t session, uint32_t sequence, const TxBlock& block) noexcept
{
    writePacketHeader (dest, PacketType::PcmAudio, 0, session, sequence, block.captureTimeMs,
                       static_cast<uint16_t> (wire::pcmPayloadSize));

    auto* out = dest + wire::headerSize;
    for (int i = 0; i < TxBlock::samples; ++i, out += 2)
        wire::putU16 (out, static_cast<uint16_t> (block.pcm[i]));
}

uint32_t sendBlockAge (uint32_t nowMs, uint32_t captureTimeMs) noexcept
{
    // Unsigned, so it stays right across the counter's wrap. A block that the audio thread
    // stamped after nowMs was read (it was completed while this step runs) is as fresh as a
    // block can be; its difference would wrap to nearly 2^32, and taken as an age it would
    // throw good audio away as stale.
    const uint32_t age = nowMs - captureTimeMs;
    return age >= 0x80000000u ? 0 : age;
}

void drainSendQueue (SendDrainTarget target, bool activeSnapshot, uint32_t nowMs,
                     const juce::String& deviceAddress, uint8_t* packetBuffer,
                     SendPacketWriter& writer)
{
    TxBlock block;

    for (int taken = 0; taken < maxBlocksPerDrain; ++taken)
    {
        // Copying the block out releases its slot to the audio thread at once, so whatever
        // happens to it below, it has left the queue.
        if (! target.queue.take (block))
            return;

        // The state is loaded per block: a ClaimReply or a reset handled earlier in this turn
        // already counts. Only this thread writes it, so relaxed is enough.
        const auto connected = target.state.load (std::memory_order_relaxed) == TransportState::Connected;

        const uint32_t age = sendBlockAge (nowMs, block.captureTimeMs);

        if (! activeSnapshot || ! connected || age > maxSendBlockAgeMs)
        {
            target.droppedBlocks.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        // A built packet spends its number even if the write fails: the device sees the gap.
        const auto sequence = target.sendSequence++;
        buildPcmAudioPacket (packetBuffer, target.sessionId, sequence, block);

        if (writer.waitWritable() != 1)
        {
            target.ioErrors.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        const auto sent = writer.write (deviceAddress, wire::audioPort, packetBuffer, wire::pcmPacketSize);

        if (sent == wire::pcmPacketSize)
            target.txPackets.fetch_add (1, std::memory_order_relaxed);
        else
            target.ioErrors.fetch_add (1, std::memory_order_relaxed);
    }
}

namespace
{
class MainSocketWriter final : public SendPacketWriter
{
public:
    explicit MainSocketWriter (juce::DatagramSocket& s) noexcept : socket (s) {}

    int waitWritable() override { return socket.waitUntilReady (false, 0); }

    int write (const juce::String& host, int port, const void* data, int length) override
    {
        return socket.write (host, port, data, length);
    }

private:
    juce::DatagramSocket& socket;
};
} // namespace

void drainSendQueue (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket)
{
    if (! transport.isSend)
        return;

    MainSocketWriter writer (mainSocket);
    drainSendQueue ({ transport.sendQueue, transport.sendSequence, transport.sessionId, transport.state,
                      transport.txPackets, transport.droppedBlocks, transport.ioErrors },
                    cycle.activeSnapshot, juce::Time::getMillisecondCounter(), cycle.deviceAddress,
                    cycle.packetBuffer.data(), writer);
}
