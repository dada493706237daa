/*
 * Builds and drives one return-stream session: startSession creates the device emulator, then the
 * processor (gain set, prepared), then a PacedHost around it, and every play helper runs paced
 * blocks through that host. So startSession must come before playUntil, playFor, playUntilPrimed,
 * record and ringFill. describe checks each member for null, so it can run at any point.
 */
#include "ReturnStreamFixture.h"
#include "Probes.h"

#include <cmath>
#include <map>
#include <sstream>

ReturnStreamTest::ReturnStreamTest()
{
    testnet::requireTestNetwork();
}

void ReturnStreamTest::startSession (const std::vector<std::string>& deviceOptions, double rate,
                                     int blockSize, float gainDb)
{
    device = std::make_unique<DeviceEmulator> (deviceOptions);
    processor = std::make_unique<BridgeProcessor> (false);

    // Before preparation, which starts the gain smoother at the parameter's value without a ramp.
    if (auto* gain = processor->parameters.getParameter ("gain"))
        gain->setValueNotifyingHost (gain->convertTo0to1 (gainDb));
    else
        ADD_FAILURE() << "the processor has no \"gain\" parameter";

    processor->prepareToPlay (rate, blockSize);
    host = std::make_unique<PacedHost> (*processor, rate, blockSize);
}

bool ReturnStreamTest::playUntil (const std::function<bool()>& done, double maxSeconds)
{
    // Rounds up to whole blocks: 0.1 s at 44100 Hz with 480-sample blocks is 0.1 / 0.010884 ≈
    // 9.19, so 10 blocks.
    const auto blocks = static_cast<long> (std::ceil (maxSeconds / host->blockSeconds()));
    for (long i = 0; i < blocks; ++i)
    {
        host->runBlock();
        // Checked only after a block, so a positive maxSeconds always runs at least one block even
        // if done() already held.
        if (done())
            return true;
    }
    return false;
}

void ReturnStreamTest::playFor (double seconds)
{
    // A condition that never holds, so every one of the rounded-up blocks runs.
    playUntil ([] { return false; }, seconds);
}

bool ReturnStreamTest::playUntilPrimed (double maxSeconds)
{
    const auto blocks = static_cast<long> (std::ceil (maxSeconds / host->blockSeconds()));
    for (long i = 0; i < blocks; ++i)
    {
        const auto& out = host->runBlock();
        // Tested before the silence check, so the block in which priming is first seen is never
        // counted as sounding.
        if (TransportProbe::network (processor->transport).state.load() == TransportState::Connected && ring().playing)
            return true;

        bool silent = true;
        for (int c = 0; c < out.getNumChannels(); ++c)
            silent = silent && out.findMinMax (c, 0, out.getNumSamples()) == juce::Range<float>();
        if (! silent)
            ++soundingBlocksBeforePriming;
    }
    return false;
}

ReturnStreamTest::Recording ReturnStreamTest::record (double seconds)
{
    Recording recording;
    const auto blocks = static_cast<long> (std::ceil (seconds / host->blockSeconds()));
    // Reserved up front so the inserts below never reallocate. Right takes left's capacity, which
    // is at least blocks * blockSize.
    recording.left.reserve (static_cast<size_t> (blocks * host->blockSize()));
    recording.right.reserve (recording.left.capacity());

    for (long i = 0; i < blocks; ++i)
    {
        const auto& out = host->runBlock();
        recording.left.insert (recording.left.end(), out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
        recording.right.insert (recording.right.end(), out.getReadPointer (1), out.getReadPointer (1) + out.getNumSamples());
    }
    return recording;
}

uint32_t ReturnStreamTest::ringFill()
{
    // Unsigned subtraction keeps the fill right even after either index wraps past 2^32.
    return ring().ringWrite.load() - ring().ringRead.load();
}

std::string ReturnStreamTest::describe()
{
    std::ostringstream out;
    if (processor != nullptr)
    {
        const auto t = TransportProbe::network (processor->transport);
        out << "\n  status: " << processor->getStatusText()
            << "\n  state " << static_cast<int> (t.state.load()) << ", RX " << t.rxPackets.load()
            << ", Lost " << t.lostPackets.load() << ", Drop " << t.droppedBlocks.load() << ", Under "
            << ring().underruns.load() << ", Trim " << ring().trims.load() << ", IO " << t.ioErrors.load()
            << "\n  ring fill " << ringFill() << ", playing " << ring().playing << ", step " << ring().step
            << " (base " << ring().baseStep << ")";
    }
    if (host != nullptr)
        out << "\n  host: worst block lateness " << host->worstLatenessMs() << " ms";
    if (device != nullptr)
    {
        std::map<std::string, int> kinds;
        std::string errors;
        for (const auto& e : device->events())
        {
            // Counts every event by kind. The map keeps the kinds sorted in the message.
            ++kinds[e.kind];
            if (e.kind == "error")
                errors += " [" + e.text ("what") + " " + e.text ("reason") + "]";
        }
        out << "\n  device events:";
        for (const auto& [kind, count] : kinds)
            out << " " << kind << "=" << count;
        if (! errors.empty())
            out << "\n  device errors:" << errors;
        if (device->hasEnded())
            out << "\n  the device emulator has ended";
    }
    return out.str();
}
