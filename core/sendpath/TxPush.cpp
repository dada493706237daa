#include "engine/Transport.h"

void Transport::pushTxFrame (const int16_t* pcm, uint32_t captureTimeMs) noexcept
{
    // A full queue keeps the blocks it already holds and loses the newest one: the audio
    // thread never waits for room.
    if (! sendQueue.push (pcm, captureTimeMs))
        droppedBlocks.fetch_add (1, std::memory_order_relaxed); // the network thread counts here too
}
