#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant of a fuzz target. A broken one names itself and aborts, which libFuzzer reports
// as a crash and saves the input of.
namespace fuzzsupport
{
[[noreturn]] inline void invariantBroken (const char* condition, const char* file, int line)
{
    std::fprintf (stderr, "\nINVARIANT BROKEN: %s\n    at %s:%d\n", condition, file, line);
    std::fflush (stderr);
    std::abort();
}
} // namespace fuzzsupport

#define FUZZ_REQUIRE(condition) \
    ((condition) ? static_cast<void> (0) : ::fuzzsupport::invariantBroken (#condition, __FILE__, __LINE__))
