#pragma once

// The direction of the processor that a state target restores into: defined by the target's own
// one-line file, so that the harness itself is compiled once for both.
namespace stateTarget
{
extern const bool isSend;
} // namespace stateTarget
