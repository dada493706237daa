#pragma once

#include <juce_core/juce_core.h>

// The host speaks in lines that a test can read: a first word saying what the line is about,
// then key=value fields; texts are quoted. Lines come from the message thread and from the
// processing thread, so each one is written whole.
namespace host
{
void printLine (const juce::String& line);
void printError (const juce::String& message);

// "text" with backslashes and double quotes escaped.
juce::String quoted (const juce::String& text);

// A level in dBFS with two decimals, "-inf" for silence.
juce::String decibelsText (float linear);

// Now on the system's monotonic clock (CLOCK_MONOTONIC on Linux), in milliseconds with three
// decimals: the clock that other programs of a run (the device emulator) stamp their lines with.
juce::String monotonicMillisecondsText();
} // namespace host
