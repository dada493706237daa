/*
 * Appends each send sample as 16-bit PCM to the processor's block, and hands each completed block
 * to the transport's audio side.
 */
#include "processor/BridgeProcessor.h"
#include "sendpath/SendBlockWriter.h"

void BridgeProcessor::writeTxSample (float x, uint32_t captureTimeMs) noexcept
{
    sendBlockWriter::append (txFrame, txFramePos, x, captureTimeMs,
                             [this] (const int16_t* pcm, uint32_t stamp) { transport.audioSide().pushTxFrame (pcm, stamp); });
}
