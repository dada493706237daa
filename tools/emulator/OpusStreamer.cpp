#include "OpusStreamer.h"

#include <opus.h>

#include <algorithm>
#include <climits>

namespace
{
// Jitter of up to 1 s at 10 ms a packet, with every packet duplicated, fits with room to spare.
constexpr size_t queueCapacity = 256;

// A stream that has fallen this far behind (the process was stopped, say) starts its clock
// again instead of sending a burst.
constexpr int64_t maxLagNs = 1000000000;
} // namespace

OpusStreamer::OpusStreamer (const Settings& s)
    : settings (s),
      tone (s.leftHz, s.rightHz, s.dbfs, sampleRate),
      pacer (s.frameMs, s.driftPpm),
      scenario (s.loss),
      sequence (s.loss.firstSequence),
      pcm (static_cast<size_t> (sampleRate / 1000 * s.frameMs * 2)),
      queue (queueCapacity)
{
    int code = OPUS_OK;
    encoder = opus_encoder_create (sampleRate, 2, OPUS_APPLICATION_AUDIO, &code);
    if (encoder == nullptr || code != OPUS_OK)
    {
        failure = std::string ("opus-encoder-create:") + opus_strerror (code);
        if (encoder != nullptr)
            opus_encoder_destroy (encoder);
        encoder = nullptr;
        return;
    }
    opus_encoder_ctl (encoder, OPUS_SET_BITRATE (bitrate));
}

OpusStreamer::~OpusStreamer()
{
    if (encoder != nullptr)
        opus_encoder_destroy (encoder);
}

void OpusStreamer::start (int64_t nowNs)
{
    if (encoder == nullptr)
        return;
    running = true;
    pacer.start (nowNs);
    lastSendAtNs = nowNs;
}

void OpusStreamer::stop() noexcept
{
    running = false;
    queueHead = queueCount = 0;
    holding = false;
}

void OpusStreamer::restartSequence() noexcept
{
    sequence = settings.loss.firstSequence;
    queueHead = queueCount = 0;
    holding = false;
    if (encoder != nullptr)
        opus_encoder_ctl (encoder, OPUS_RESET_STATE);
}

int64_t OpusStreamer::nextWakeNs() const noexcept
{
    if (! running)
        return INT64_MAX;
    auto wake = pacer.nextDueNs();
    if (queueCount > 0)
        wake = std::min (wake, queue[queueHead].sendAtNs);
    return wake;
}

bool OpusStreamer::encodeNext (Pending& into, Sink& sink)
{
    const int frames = static_cast<int> (pcm.size() / 2);
    tone.render (pcm.data(), frames);
    const auto bytes = opus_encode (encoder, pcm.data(), frames, into.payload, maxPayload);
    if (bytes <= 0)
    {
        sink.streamFailed (std::string ("opus-encode:") + opus_strerror (bytes));
        return false;
    }
    into.size = bytes;
    return true;
}

void OpusStreamer::enqueue (const Pending& packet, Sink& sink)
{
    if (queueCount == queue.size())
    {
        // Cannot happen within the option limits; rather send early than grow.
        sendHead (sink);
    }
    queue[(queueHead + queueCount) % queue.size()] = packet;
    ++queueCount;
}

void OpusStreamer::service (int64_t nowNs, Sink& sink)
{
    if (! running)
        return;

    if (nowNs - pacer.nextDueNs() > maxLagNs)
        pacer.start (nowNs);

    while (running && pacer.nextDueNs() <= nowNs)
    {
        const auto dueNs = pacer.nextDueNs();
        pacer.advance();

        // Every packet is encoded, dropped ones too, as a device behind a lossy network would.
        scratch.sequence = sequence++;
        if (! encodeNext (scratch, sink))
            continue;

        // Order is kept: a packet never overtakes the one before it, however its delay falls.
        const auto sendAt = std::max (dueNs + scenario.nextJitterNs(), lastSendAtNs);

        if (scenario.dropped (scratch.sequence))
        {
            // Queued as a marker, so that the drop is reported in its place among the sends.
            scratch.sendAtNs = sendAt;
            scratch.dropped = true;
            enqueue (scratch, sink);
            scratch.dropped = false;
        }
        else if (scenario.reordered (scratch.sequence) && ! holding)
        {
            held = scratch;
            holding = true;
            continue;
        }
        else
        {
            scratch.sendAtNs = sendAt;
            enqueue (scratch, sink);
            if (scenario.duplicated (scratch.sequence))
                enqueue (scratch, sink);
        }

        if (holding)
        {
            held.sendAtNs = sendAt;
            enqueue (held, sink);
            holding = false;
        }
        lastSendAtNs = sendAt;
    }

    while (queueCount > 0 && queue[queueHead].sendAtNs <= nowNs)
        sendHead (sink);
}

void OpusStreamer::sendHead (Sink& sink)
{
    const auto& head = queue[queueHead];
    if (head.dropped)
        sink.droppedOpus (head.sequence);
    else
        sink.sendOpus (head.sequence, head.payload, head.size);
    queueHead = (queueHead + 1) % queue.size();
    --queueCount;
}
