#pragma once

#include <array>
#include <cstdint>
#include <string>

// Counts heap traffic and lock acquisitions made by threads that asked to be watched, through
// replacements of malloc and its relatives, every form of operator new and delete, and the
// pthread and semaphore locking calls (Interposers.cpp). Other threads pass straight through.
//
// The replacements cannot coexist with a sanitizer's own allocator and interceptors, so a
// sanitizer build compiles them out and available() says so.
namespace audioThreadCounter
{
enum class Kind
{
    malloc,        // malloc
    calloc,        // calloc
    realloc,       // realloc, reallocarray
    alignedAlloc,  // aligned_alloc, posix_memalign, memalign, valloc, pvalloc
    operatorNew,   // every operator new and new[]
    release,       // free of a real pointer, every operator delete and delete[] of one
    mutexLock,     // pthread_mutex_lock, _trylock, _timedlock, _clocklock (std::mutex, CriticalSection)
    rwLock,        // every pthread_rwlock_*lock
    spinLock,      // pthread_spin_lock, pthread_spin_trylock
    semaphoreWait, // sem_wait, sem_trywait, sem_timedwait, sem_clockwait
};

constexpr int numKinds = 10;

const char* nameOf (Kind kind) noexcept;

struct Tally
{
    std::array<uint64_t, numKinds> counts {};

    uint64_t operator[] (Kind kind) const noexcept { return counts[static_cast<size_t> (kind)]; }
    uint64_t total() const noexcept;

    // "malloc 2, mutex lock 1", or "nothing".
    std::string describe() const;
};

// False in a sanitizer build, where nothing is replaced and nothing is ever counted.
bool available() noexcept;

// Why available() is false, for a skip message.
const char* unavailableReason() noexcept;

// Watches the calling thread for as long as it lives. Nests; neither allocates nor locks.
class CountingScope
{
public:
    CountingScope() noexcept;
    ~CountingScope();

    CountingScope (const CountingScope&) = delete;
    CountingScope& operator= (const CountingScope&) = delete;

private:
    bool previous;
};

// Everything counted on any watched thread since the last reset.
Tally tally() noexcept;

// Clears the tally and the recorded stacks. Call it while no thread is being watched.
void reset() noexcept;

// Writes, for each kind counted since the last reset, the stack its first call was made from
// to standard error, the earliest first; nothing when nothing was counted. Call it while no
// thread is being watched.
void printFirstOffenders();

// The hooks' side: what Interposers.cpp calls on every replaced function. Cheap when the
// calling thread is not watched.
void note (Kind kind) noexcept;
} // namespace audioThreadCounter
