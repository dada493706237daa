/*
 * Names the return direction for the state fuzz target, so its processor is built as the receiving
 * one.
 */
#include "support/StateTarget.h"

const bool stateTarget::isSend = false;
