#pragma once

// FARROW_SANITIZER_BUILD is 1 when AddressSanitizer, ThreadSanitizer or MemorySanitizer is
// compiled in: their runtimes bring allocators and lock interceptors of their own, which the
// counter's replacements would fight with.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define FARROW_SANITIZER_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define FARROW_SANITIZER_BUILD 1
 #endif
#endif

#ifndef FARROW_SANITIZER_BUILD
 #define FARROW_SANITIZER_BUILD 0
#endif
