#include "RingFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
using DecodedFrame = std::array<int16_t, PlaybackRing::packetSamples>;

// A decoded frame whose stereo frames carry consecutive numbers, so the reader can tell whether
// it sees every frame once and in order.
DecodedFrame numberedFrame (uint32_t firstNumber)
{
    DecodedFrame f;
    for (uint32_t i = 0; i < f.size() / 2; ++i)
    {
        const auto n = static_cast<int16_t> ((firstNumber + i) & 0x7FFF);
        f[2 * i] = n;
        f[2 * i + 1] = static_cast<int16_t> (-n);
    }
    return f;
}

// Follows prevFrame through the reader's calls to confirm that every numbered frame is taken
// once and in order. A call that plays moves prevFrame on by one frame; a call that primes takes
// two and moves on by one more; a waiting call takes nothing.
struct FrameOrder
{
    int last = -1; // number of the frame before the first one
    uint32_t taken = 0;

    bool followCall (bool wasPlaying, const PlaybackRing& r)
    {
        if (! wasPlaying && ! r.playing)
            return true;

        const int delta = wasPlaying ? 1 : 2;
        const int now = r.prevFrame[0];
        const bool inOrder = ((now - last) & 0x7FFF) == delta && r.prevFrame[1] == -now;
        last = now;
        taken += static_cast<uint32_t> (delta);
        return inOrder;
    }
};

struct PlaybackRingWrite : RingFixture, testing::Test
{
};

TEST_F (PlaybackRingWrite, TakesAFrameOnlyWhileThereIsRoomForAllOfIt)
{
    const struct
    {
        uint32_t fill;
        bool stored;
    } cases[] = { { 0, true }, { 63616, true }, { 63618, false }, { 65536, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fill);
        ring = std::make_unique<PlaybackRing>();
        // Place the write index just short of the ring's end, so a stored frame wraps the mask.
        startAt (0xFFFFFFFFu - c.fill - 999);
        ring->ringWrite.fetch_add (c.fill);
        const auto writeBefore = ring->ringWrite.load();

        const auto frame = numberedFrame (100);
        EXPECT_EQ (ring->writeDecoded (frame.data()), c.stored);

        EXPECT_EQ (ring->ringWrite.load() - writeBefore, c.stored ? 1920u : 0u);
        for (uint32_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ (ring->ring[(writeBefore + i) & PlaybackRing::mask], c.stored ? frame[i] : 0)
                << "sample " << i;
    }
}

TEST_F (PlaybackRingWrite, ReaderPlaysWrittenFramesInOrderAcrossTheIndexWrap)
{
    // Start so that both the 16-bit mask and the 32-bit indices wrap during the run.
    startAt (0xFFFFFFFFu - 3 * PlaybackRing::size + 1);
    ring->step = 1.0f;

    uint32_t written = 0;
    FrameOrder order;
    for (int block = 0; block < 200; ++block)
    {
        while (fill() <= 63616)
        {
            ASSERT_TRUE (ring->writeDecoded (numberedFrame (written).data()));
            written += 960;
        }

        for (int i = 0; i < 2000; ++i)
        {
            const auto wasPlaying = ring->playing;
            read();
            ASSERT_TRUE (order.followCall (wasPlaying, *ring)) << "after frame " << order.last;
        }
    }

    EXPECT_GT (ring->ringRead.load(), 0u);
    EXPECT_LT (ring->ringRead.load(), 0x10000000u) << "the read index has wrapped";
    EXPECT_EQ (ring->underruns.load(), 0u);
    EXPECT_EQ (order.taken, 200u * 2000u + 1u);
}

// The network thread and the audio thread at once: every frame the writer publishes reaches the
// reader whole and in order, and nothing unread is overwritten.
TEST_F (PlaybackRingWrite, WriterAndReaderThreadsHandFramesOverIntact)
{
    constexpr uint32_t framesToWrite = 400; // 8 s of audio, written as fast as room allows
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
    {
        for (uint32_t f = 0; f < framesToWrite; ++f)
        {
            const auto frame = numberedFrame (f * 960);
            while (! ring->writeDecoded (frame.data()))
                std::this_thread::yield();
        }
        writerDone.store (true);
    });

    FrameOrder order;
    bool inOrder = true;
    for (;;)
    {
        const auto done = writerDone.load();
        const auto wasPlaying = ring->playing;
        read();
        inOrder = order.followCall (wasPlaying, *ring);
        if (! inOrder || (done && ! ring->playing && fill() < PlaybackRing::targetFill))
            break;
    }
    writer.join();

    EXPECT_TRUE (inOrder) << "after frame " << order.last;
    // Only a tail shorter than the priming fill may stay unplayed.
    EXPECT_GT (order.taken, framesToWrite * 960 - primingFrames);
}
} // namespace
