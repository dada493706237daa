/*
 * Replays the emulator's events in their order and counts what the plug-in's reception rule makes
 * of each sent packet. The flag holding follows the latest claim reply, and following says a
 * packet has been taken since the last busy reply or stream-off. expected is the number after the
 * last taken packet, and the set of taken numbers tells a repeat from a late packet. Send pauses
 * are measured between consecutive opus and opus-drop events, and any stream event restarts that
 * measure.
 */
#include "StreamAccount.h"

#include <algorithm>
#include <optional>
#include <set>

namespace
{
constexpr uint32_t concealmentLimit = 15;
constexpr uint32_t busyFlag = 0x8000;
} // namespace

StreamAccount accountFor (const std::vector<EmulatorEvent>& events)
{
    StreamAccount a;
    bool holding = false, following = false;
    uint32_t expected = 0;
    std::set<uint32_t> taken;
    std::optional<uint32_t> lastSendMs;

    // Opus and opus-drop events are stamped as the device sends or skips them.
    const auto noteSend = [&] (const EmulatorEvent& e)
    {
        if (lastSendMs)
        {
            const auto pause = e.atMs - *lastSendMs;
            a.longestSendPauseMs = std::max (a.longestSendPauseMs, pause);
            if (pause > StreamAccount::stallMs)
                ++a.sendStalls;
        }
        lastSendMs = e.atMs;
    };

    for (const auto& e : events)
    {
        if (e.kind == "claimreply")
        {
            const bool busy = (e.number ("flags") & busyFlag) != 0;
            holding = ! busy;
            // A granted reply leaves following as it was; only a busy one clears it.
            following = following && ! busy;
        }
        else if (e.kind == "stream")
        {
            following = following && e.text ("state") != "off";
            lastSendMs.reset();
        }
        else if (e.kind == "opus-drop")
        {
            ++a.deviceDrops;
            noteSend (e);
        }
        else if (e.kind == "opus")
        {
            ++a.sent;
            noteSend (e);
            const auto sequence = static_cast<uint32_t> (e.number ("seq"));
            if (! holding)
            {
                ++a.unheard;
                continue;
            }

            if (following)
            {
                // Wrapping difference: expected 5 and sequence 3 give 4294967294, at least
                // 0x80000000, so the packet is behind.
                const auto gap = sequence - expected;
                if (gap >= 0x80000000u)
                {
                    ++(taken.count (sequence) != 0 ? a.repeats : a.late);
                    continue;
                }
                a.lost += gap;
                // A gap of 20 counts 20 lost but only 15 concealed.
                a.concealed += std::min (gap, concealmentLimit);
                a.longestGap = std::max (a.longestGap, gap);
            }

            ++a.taken;
            taken.insert (sequence);
            expected = sequence + 1;
            following = true;
        }
    }
    return a;
}
