#include "engine/ConnectionCycle.h"

#include <opus.h>

void ConnectionCycle::resetDecoder() noexcept
{
    // The Send direction has no decoder; there is nothing to reset.
    if (opusDecoder != nullptr)
        opus_decoder_ctl (opusDecoder, OPUS_RESET_STATE);
}
