#pragma once

#include "StreamScenario.h"
#include "TestTone.h"

#include <cstdint>
#include <string>
#include <vector>

struct OpusEncoder;

// The device's return stream: a test tone encoded with libopus (48 kHz stereo), one packet per
// frame, paced by an absolute clock and spoiled by the loss scenario. It only makes packets;
// the caller addresses and sends them through a Sink.
class OpusStreamer
{
public:
    struct Sink
    {
        virtual ~Sink() = default;
        virtual void sendOpus (uint32_t sequence, const uint8_t* payload, int size) = 0;
        virtual void droppedOpus (uint32_t sequence) = 0;
        virtual void streamFailed (const std::string& what) = 0;
    };

    struct Settings
    {
        double leftHz = 1000.0;
        double rightHz = 1000.0;
        double dbfs = -12.0;
        int frameMs = 20;
        double driftPpm = 0.0;
        LossSettings loss;
    };

    static constexpr int sampleRate = 48000;
    static constexpr int bitrate = 128000;
    static constexpr int maxPayload = 512;

    explicit OpusStreamer (const Settings& settings);
    ~OpusStreamer();
    OpusStreamer (const OpusStreamer&) = delete;
    OpusStreamer& operator= (const OpusStreamer&) = delete;

    // False when the encoder could not be made; error() says why.
    bool isReady() const noexcept { return encoder != nullptr; }
    const std::string& error() const noexcept { return failure; }

    bool isRunning() const noexcept { return running; }

    // Runs the stream from now on; the sequence goes on from where it stopped.
    void start (int64_t nowNs);

    // Stops the stream and discards the packets that wait for their send time.
    void stop() noexcept;

    // The next packet carries the first sequence number again and the encoder starts afresh.
    void restartSequence() noexcept;

    uint32_t nextSequence() const noexcept { return sequence; }

    // When service() has something to do next; INT64_MAX while stopped.
    int64_t nextWakeNs() const noexcept;

    // Makes every packet that has fallen due and sends every packet whose time has come.
    void service (int64_t nowNs, Sink& sink);

private:
    struct Pending
    {
        int64_t sendAtNs = 0;
        uint32_t sequence = 0;
        int size = 0;
        bool dropped = false; // reported, not sent
        uint8_t payload[maxPayload] {};
    };

    bool encodeNext (Pending& into, Sink& sink);
    void enqueue (const Pending& packet, Sink& sink);
    void sendHead (Sink& sink);

    Settings settings;
    TestTone tone;
    StreamPacer pacer;
    StreamScenario scenario;
    OpusEncoder* encoder = nullptr;
    std::string failure;

    bool running = false;
    uint32_t sequence;
    int64_t lastSendAtNs = 0;

    std::vector<int16_t> pcm;          // one frame of the tone, interleaved
    std::vector<Pending> queue;        // ring of packets waiting for their send time
    size_t queueHead = 0, queueCount = 0;
    Pending held;                      // a packet that goes out after its successor
    bool holding = false;
    Pending scratch;
};
