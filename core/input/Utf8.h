#pragma once

#include <cstddef>
#include <cstdint>

// Text that arrives from outside (a device's name in a datagram, the XML of a saved state) is
// taken only when it is well-formed UTF-8: the framework's string code trusts its input and
// reads past the end of a truncated sequence.
namespace untrusted
{
// Well-formed UTF-8: no stray continuation byte, no truncated or overlong sequence, no
// surrogate, nothing above U+10FFFF. Zero bytes are allowed; an empty range is valid.
bool isValidUtf8 (const uint8_t* data, size_t size) noexcept;
} // namespace untrusted
