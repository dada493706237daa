#pragma once

#include <cstddef>
#include <cstdint>

// The functions libFuzzer calls in a target: once at start (optional) and once per input.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
