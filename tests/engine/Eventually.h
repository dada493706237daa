#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <thread>

// The clock the network thread stamps with and measures its pauses on.
inline uint32_t nowMs()
{
    return juce::Time::getMillisecondCounter();
}

// Polls until the condition holds; the waits stay short, the time-outs are only a safety net.
template <typename Condition>
bool eventually (Condition condition, int timeoutMs)
{
    const auto start = nowMs();
    while (! condition())
    {
        if (nowMs() - start > static_cast<uint32_t> (timeoutMs))
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
