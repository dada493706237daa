#pragma once

#include <gtest/gtest.h>

#include <string>

// Fails the current test the way FAIL() does, fatally, from where FAIL() cannot stand: it only
// works in a function returning void, and constructors and helpers returning a value call this.
// Unlike FAIL() it does not return from the caller, which goes on.
inline void failTest (const std::string& message)
{
    [&message] { FAIL() << message; }();
}
