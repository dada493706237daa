#include "AudioThreadCounter.h"

#include "SanitizerBuild.h"

#include <atomic>
#include <cstdio>
#include <execinfo.h>
#include <unistd.h>

namespace audioThreadCounter
{
namespace
{
// Initial-exec: reaching them is an offset from the thread pointer, never a call that could
// allocate (as a lazily allocated TLS block would from inside malloc).
__attribute__ ((tls_model ("initial-exec"))) thread_local bool watched = false;
__attribute__ ((tls_model ("initial-exec"))) thread_local bool insideNote = false;

// Static storage, so zero before any code runs; no constructor needed by the early hooks.
std::array<std::atomic<uint64_t>, numKinds> counts;

// The stack of the first call of each kind since the last reset.
constexpr int maxFrames = 48;
struct Offender
{
    void* frames[maxFrames] {};
    int depth = 0;
    int order = 0;                      // 0 for the first kind recorded, 1 for the next, ...
    std::atomic<bool> claimed { false }; // the first note of this kind after a reset takes it
    std::atomic<bool> written { false }; // and publishes it when the frames are complete
};
std::array<Offender, numKinds> offenders;
std::atomic<int> kindsRecorded { 0 };

// backtrace() loads the unwinder on its first call, which allocates; do that now rather than
// inside the first hook that records an offender.
[[maybe_unused]] const bool unwinderLoaded = []
{
    void* frames[2];
    return backtrace (frames, 2) > 0;
}();

// In the order of Kind.
constexpr const char* kindNames[numKinds] = {
    "malloc",       "calloc",     "realloc",     "aligned allocation", "operator new",
    "heap release", "mutex lock", "rwlock lock", "spin lock",          "semaphore wait",
};
} // namespace

const char* nameOf (Kind kind) noexcept
{
    return kindNames[static_cast<int> (kind)];
}

uint64_t Tally::total() const noexcept
{
    uint64_t sum = 0;
    for (const auto c : counts)
        sum += c;
    return sum;
}

std::string Tally::describe() const
{
    std::string text;
    for (int k = 0; k < numKinds; ++k)
    {
        if (counts[static_cast<size_t> (k)] == 0)
            continue;
        if (! text.empty())
            text += ", ";
        text += kindNames[k];
        text += ' ';
        text += std::to_string (counts[static_cast<size_t> (k)]);
    }
    return text.empty() ? "nothing" : text;
}

bool available() noexcept
{
    return ! FARROW_SANITIZER_BUILD;
}

const char* unavailableReason() noexcept
{
    return "a sanitizer build: its runtime replaces malloc and intercepts the locking calls, so "
           "the audio thread's allocations and locks cannot be counted here";
}

CountingScope::CountingScope() noexcept : previous (watched)
{
    watched = true;
}

CountingScope::~CountingScope()
{
    watched = previous;
}

Tally tally() noexcept
{
    // Relaxed: each count is a number on its own, read once the watched work is over.
    Tally t;
    for (size_t k = 0; k < counts.size(); ++k)
        t.counts[k] = counts[k].load (std::memory_order_relaxed);
    return t;
}

void reset() noexcept
{
    // No watched thread runs; nothing to order.
    for (auto& c : counts)
        c.store (0, std::memory_order_relaxed);
    for (auto& o : offenders)
    {
        o.written.store (false, std::memory_order_relaxed);
        o.claimed.store (false, std::memory_order_relaxed);
    }
    kindsRecorded.store (0, std::memory_order_relaxed);
}

void printFirstOffenders()
{
    const auto recorded = kindsRecorded.load (std::memory_order_relaxed);
    for (int order = 0; order < recorded; ++order)
    {
        for (int k = 0; k < numKinds; ++k)
        {
            auto& o = offenders[static_cast<size_t> (k)];
            // Acquire pairs with the release in note: the frames are complete.
            if (! o.written.load (std::memory_order_acquire) || o.order != order)
                continue;

            std::fprintf (stderr, "first %s%s, made from:\n", kindNames[k],
                          order == 0 ? " (the first call counted)" : "");
            std::fflush (stderr);
            backtrace_symbols_fd (o.frames, o.depth, STDERR_FILENO);
        }
    }
}

void note (Kind kind) noexcept
{
    // insideNote keeps whatever the stack capture below does (it may allocate or lock) out of
    // the count and out of this function.
    if (! watched || insideNote)
        return;

    insideNote = true;
    counts[static_cast<size_t> (kind)].fetch_add (1, std::memory_order_relaxed); // a plain count

    // Relaxed exchange: it only elects one writer; the frames are published by the release below.
    auto& o = offenders[static_cast<size_t> (kind)];
    if (! o.claimed.exchange (true, std::memory_order_relaxed))
    {
        o.order = kindsRecorded.fetch_add (1, std::memory_order_relaxed); // a plain ticket
        o.depth = backtrace (o.frames, maxFrames);
        o.written.store (true, std::memory_order_release);
    }

    insideNote = false;
}
} // namespace audioThreadCounter
