#pragma once

#include "ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// Runs the console host as a child process and reads its line-based output.
namespace hosttest
{
struct HostResult
{
    int exitCode = -1;
    bool finished = false; // the process ended (a hung host is ended with status 124)
    juce::String output; // stdout and stderr together
    juce::StringArray lines;

    // Lines whose first word is the given one.
    juce::StringArray linesStartingWith (const juce::String& word) const;
    // The one line with this first word whose fields hold every given key=value; empty when
    // there is none.
    juce::String find (const juce::String& word, const std::map<juce::String, juce::String>& wanted) const;
};

// key=value and key="quoted value" fields of one line, after its first word.
std::map<juce::String, juce::String> fieldsOf (const juce::String& line);

juce::File hostBinary();
juce::File returnBundle();
juce::File sendBundle();

// Runs the host with the given arguments (bundle first), waiting at most timeoutMs.
HostResult runHost (const juce::StringArray& arguments, int timeoutMs = 60000);

// The same under a virtual X display of its own.
HostResult runHostWithDisplay (const juce::StringArray& arguments, int timeoutMs = 60000);
bool haveVirtualDisplay();
} // namespace hosttest
