// Replacements for the allocation and locking calls, linked into the test executable so that
// they stand in front of the C library's for the executable and every shared library it loads.
// Each tells the counter, then does the real work: the heap calls through glibc's __libc_*
// entry points (no lookup, so nothing here can recurse into itself), the locking calls through
// the next definition in the search order, looked up once with dlsym.

#include "AudioThreadCounter.h"

#include "SanitizerBuild.h"

#if ! FARROW_SANITIZER_BUILD

 #include <atomic>
 #include <cerrno>
 #include <cstdint>
 #include <cstdlib>
 #include <dlfcn.h>
 #include <new>
 #include <pthread.h>
 #include <semaphore.h>
 #include <unistd.h>

using audioThreadCounter::Kind;
using audioThreadCounter::note;

// glibc's own entry points, called directly by the replacements below so that they never resolve
// back to the replacements themselves.
extern "C"
{
void* __libc_malloc (size_t size);
void* __libc_calloc (size_t count, size_t size);
void* __libc_realloc (void* pointer, size_t size);
void __libc_free (void* pointer);
void* __libc_memalign (size_t alignment, size_t size);
void* __libc_valloc (size_t size);
void* __libc_pvalloc (size_t size);
}

namespace
{
//==============================================================================
// Heap

bool isPowerOfTwo (size_t x) noexcept
{
    // x & (x - 1) clears the lowest set bit, so it is zero only for one bit: 64 & 63 is 0, but 48
    // & 47 is 32. Zero is excluded apart, since 0 & (0 - 1) is also 0.
    return x != 0 && (x & (x - 1)) == 0;
}

// The allocation behind every operator new: retries through the new-handler as the standard
// asks, and throws bad_alloc when there is none.
void* allocateForNew (size_t size)
{
    for (;;)
    {
        // A zero size becomes 1, so new of zero bytes still returns a distinct non-null pointer.
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        // The handler may free memory, install another handler or throw; the loop retries until
        // memory comes back or no handler is left.
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateAlignedForNew (size_t size, std::align_val_t alignment)
{
    // Alignments below the pointer size are raised to it: align_val_t 4 becomes 8 on a 64-bit
    // target.
    const auto a = static_cast<size_t> (alignment);
    for (;;)
    {
        if (auto* p = __libc_memalign (a < sizeof (void*) ? sizeof (void*) : a, size == 0 ? 1 : size))
            return p;
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void releaseForDelete (void* p) noexcept
{
    // Deleting null counts nothing, matching free.
    if (p != nullptr)
        note (Kind::release);
    __libc_free (p);
}

//==============================================================================
// Locks

// The definition that this executable's replacement hides. Relaxed: the pointer's value is all
// that is shared (the code it points to was mapped before any thread could call), and racing
// lookups store the same value.
template <typename Function>
Function next (std::atomic<void*>& slot, const char* name) noexcept
{
    // The first call for each name looks the definition up and caches it in that call's own slot;
    // every later call only reads the slot.
    auto* p = slot.load (std::memory_order_relaxed);
    if (p == nullptr)
    {
        p = dlsym (RTLD_NEXT, name);
        if (p == nullptr)
        {
            // The failure is reported with write and abort rather than through stdio.
            static const char message[] = "audio thread counter: no next definition of a locking call\n";
            (void) ! write (STDERR_FILENO, message, sizeof (message) - 1);
            abort();
        }
        slot.store (p, std::memory_order_relaxed);
    }
    return reinterpret_cast<Function> (p);
}
} // namespace

 // One replacement: counts as kind, then calls the next definition of name with the arguments.
 #define FARROW_COUNTED_LOCK(kind, name, throwing, params, args) \
     int name params throwing                                    \
     {                                                           \
         static std::atomic<void*> slot { nullptr };             \
         note (Kind::kind);                                      \
         return next<int (*) params> (slot, #name) args;         \
     }

// C linkage gives these the C library's symbol names, so the dynamic linker binds the executable's
// calls and its libraries' calls to them.
extern "C"
{
void* malloc (size_t size) noexcept
{
    note (Kind::malloc);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    note (Kind::calloc);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size) noexcept
{
    // Counted once as a realloc, also when the pointer is null or the size is zero.
    note (Kind::realloc);
    return __libc_realloc (pointer, size);
}

void* reallocarray (void* pointer, size_t count, size_t size) noexcept
{
    note (Kind::realloc);
    size_t bytes = 0;
    // The product is checked before anything is allocated: on a 64-bit target, 2^33 elements of
    // 2^32 bytes overflow and return null with ENOMEM, still counted as one realloc.
    if (__builtin_mul_overflow (count, size, &bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (pointer, bytes);
}

void free (void* pointer) noexcept
{
    // Only a real release counts; free of null counts nothing.
    if (pointer != nullptr)
        note (Kind::release);
    __libc_free (pointer);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    // memalign passes any alignment on to glibc unchecked.
    note (Kind::alignedAlloc);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    note (Kind::alignedAlloc);
    // A non-power-of-two alignment such as 48 fails with EINVAL and returns null, yet the call is
    // still counted.
    if (! isPowerOfTwo (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size) noexcept
{
    note (Kind::alignedAlloc);
    // The alignment must be a power of two and a multiple of the pointer size: 4 fails on a 64-bit
    // target. The error is returned rather than set in errno, and *out is left untouched on
    // failure.
    if (alignment % sizeof (void*) != 0 || ! isPowerOfTwo (alignment))
        return EINVAL;
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc (size_t size) noexcept
{
    // Page-aligned allocations count as aligned ones too.
    note (Kind::alignedAlloc);
    return __libc_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    note (Kind::alignedAlloc);
    return __libc_pvalloc (size);
}

// Every replaced lock and wait counts once per call, whether it succeeds, fails or times out; the
// unlock, init and destroy calls are not replaced and so count nothing.
FARROW_COUNTED_LOCK (mutexLock, pthread_mutex_lock, noexcept, (pthread_mutex_t* m), (m))
FARROW_COUNTED_LOCK (mutexLock, pthread_mutex_trylock, noexcept, (pthread_mutex_t* m), (m))
FARROW_COUNTED_LOCK (mutexLock, pthread_mutex_timedlock, noexcept,
                     (pthread_mutex_t* __restrict m, const struct timespec* __restrict t), (m, t))
FARROW_COUNTED_LOCK (mutexLock, pthread_mutex_clocklock, noexcept,
                     (pthread_mutex_t* __restrict m, clockid_t c, const struct timespec* __restrict t), (m, c, t))

FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_rdlock, noexcept, (pthread_rwlock_t* l), (l))
FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_tryrdlock, noexcept, (pthread_rwlock_t* l), (l))
FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_wrlock, noexcept, (pthread_rwlock_t* l), (l))
FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_trywrlock, noexcept, (pthread_rwlock_t* l), (l))
FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_timedrdlock, noexcept,
                     (pthread_rwlock_t* __restrict l, const struct timespec* __restrict t), (l, t))
FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_timedwrlock, noexcept,
                     (pthread_rwlock_t* __restrict l, const struct timespec* __restrict t), (l, t))
FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_clockrdlock, noexcept,
                     (pthread_rwlock_t* __restrict l, clockid_t c, const struct timespec* __restrict t), (l, c, t))
FARROW_COUNTED_LOCK (rwLock, pthread_rwlock_clockwrlock, noexcept,
                     (pthread_rwlock_t* __restrict l, clockid_t c, const struct timespec* __restrict t), (l, c, t))

FARROW_COUNTED_LOCK (spinLock, pthread_spin_lock, noexcept, (pthread_spinlock_t* l), (l))
FARROW_COUNTED_LOCK (spinLock, pthread_spin_trylock, noexcept, (pthread_spinlock_t* l), (l))

// The semaphore waits are cancellation points, so they are declared without noexcept.
FARROW_COUNTED_LOCK (semaphoreWait, sem_wait, , (sem_t* s), (s))
FARROW_COUNTED_LOCK (semaphoreWait, sem_trywait, noexcept, (sem_t* s), (s))
FARROW_COUNTED_LOCK (semaphoreWait, sem_timedwait, ,
                     (sem_t* __restrict s, const struct timespec* __restrict t), (s, t))
FARROW_COUNTED_LOCK (semaphoreWait, sem_clockwait, ,
                     (sem_t* __restrict s, clockid_t c, const struct timespec* __restrict t), (s, c, t))
} // extern "C"

 #undef FARROW_COUNTED_LOCK

//==============================================================================
// operator new and delete in every form

void* operator new (size_t size)
{
    // The count comes before the allocation, so a new that fails and throws is still counted.
    note (Kind::operatorNew);
    return allocateForNew (size);
}

void* operator new[] (size_t size)
{
    note (Kind::operatorNew);
    return allocateForNew (size);
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    note (Kind::operatorNew);
    // A bad_alloc, or anything a new-handler throws, becomes a null return, as the nothrow form
    // requires.
    try
    {
        return allocateForNew (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    note (Kind::operatorNew);
    try
    {
        return allocateForNew (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new (size_t size, std::align_val_t alignment)
{
    note (Kind::operatorNew);
    return allocateAlignedForNew (size, alignment);
}

void* operator new[] (size_t size, std::align_val_t alignment)
{
    note (Kind::operatorNew);
    return allocateAlignedForNew (size, alignment);
}

void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    note (Kind::operatorNew);
    try
    {
        return allocateAlignedForNew (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    note (Kind::operatorNew);
    try
    {
        return allocateAlignedForNew (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Every delete form goes to one release: the size and alignment arguments are dropped, since
// __libc_free needs only the pointer.
void operator delete (void* p) noexcept { releaseForDelete (p); }
void operator delete[] (void* p) noexcept { releaseForDelete (p); }
void operator delete (void* p, size_t) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, size_t) noexcept { releaseForDelete (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { releaseForDelete (p); }
void operator delete (void* p, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { releaseForDelete (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseForDelete (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseForDelete (p); }

#endif // ! FARROW_SANITIZER_BUILD
