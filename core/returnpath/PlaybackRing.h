#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Decoded return audio on its way from the network thread (writer) to the audio thread
// (reader), and the reader's own state. Samples are 48 kHz, interleaved left/right; the sample
// with free-running number n lies at ring[n & 0xFFFF]. The fill, ringWrite - ringRead, is always
// even and between 0 and 65,536.
//
// Two halves, each in a file of its own: the single-producer ring (PlaybackRing.cpp: the
// network thread's writeDecoded, the audio side's take and flush) and the reader with its servo
// (PlaybackReader.cpp: the restart handshake, trim and step, the interpolating reader). Each
// operation names its thread; a Transport hands the ring to the network thread and to the audio
// side only through their own views.
class PlaybackRing
{
public:
    static constexpr uint32_t size = 65536;
    static constexpr uint32_t mask = size - 1;
    static constexpr uint32_t packetSamples = 1920; // one decoded packet: 960 stereo frames, 20 ms
    static constexpr uint32_t targetFill = 29568;         // 308 ms, also the priming fill
    static constexpr uint32_t trimThreshold = 64192;

    // Network thread: stores one decoded packet of 1,920 interleaved samples and publishes it
    // (release store of ringWrite). Returns false, storing nothing, when there is no room.
    bool writeDecoded (const int16_t* samples) noexcept;

    // Audio side: discards everything buffered and resets the reader.
    void flush() noexcept;

    // Network thread, the restart handshake's other half: asks the audio side to start over from
    // an empty ring. The release increment pairs with followRestartRequest's acquire load, so the
    // flush it makes covers everything the ring held when the request was made.
    static void requestRestart (std::atomic<uint32_t>& request) noexcept
    {
        request.fetch_add (1, std::memory_order_release);
    }

    // Audio thread, the restart handshake: when the network thread has asked for a restart since
    // the last call (request differs from seen), flushes once and records the request as seen.
    // Returns whether it flushed.
    bool followRestartRequest (const std::atomic<uint32_t>& request, uint32_t& seen) noexcept;

    // Audio side: cuts an over-full ring back to the target fill, then steers step towards the
    // target fill. The drift control of one audio block after its restart check.
    void trimAndSteer() noexcept;

    // Audio thread: one interpolated, faded stereo output frame (left, right).
    void readPlaybackFrame (float (&frame)[2]) noexcept;

    // Audio thread: numFrames output frames into left and right; the same values, and the same
    // state afterwards, as numFrames calls of readPlaybackFrame.
    void readPlaybackFrames (float* left, float* right, int numFrames) noexcept;

    // Audio side, while no block runs (preparation): the step for the host's rate, 48,000 divided
    // by that rate; the servo steers around it.
    void setBaseStep (float newBaseStep) noexcept;

    // Any thread: the counters "Under" and "Trim" (relaxed loads; they carry no data with them).
    uint32_t underrunCount() const noexcept { return underruns.load (std::memory_order_relaxed); }
    uint32_t trimCount() const noexcept { return trims.load (std::memory_order_relaxed); }


    std::array<int16_t, size> ring {};
    std::atomic<uint32_t> ringRead { 0 };  // audio side only
    std::atomic<uint32_t> ringWrite { 0 }; // network thread only
    std::atomic<uint32_t> underruns { 0 };
    std::atomic<uint32_t> trims { 0 };
    bool playing = false;
    int16_t prevFrame[2] {};
    int16_t nextFrame[2] {};
    float phase = 0.0f;
    float baseStep = 1.0f;
    float step = 1.0f;
    float lastOut[2] {};
    float fadeGain = 0.0f;

private:
    // Not playing: either primes (true) or yields one decaying frame and goes on waiting (false).
    bool primeOrWait (float& left, float& right) noexcept;

    // Playing: the frames from index j on, until numFrames or until the ring runs dry (the frame
    // that finds it dry is still played). Returns the index after the last frame it wrote.
    int playFrames (float* left, float* right, int j, int numFrames) noexcept;

    // Takes the stereo frame at ringRead into frame, or returns false, leaving frame as it is,
    // when the ring is empty.
    bool takeStereoFrame (int16_t (&frame)[2]) noexcept;
};
