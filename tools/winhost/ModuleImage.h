#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What a Windows module file says about itself before any host talks to its factory: the names
// it exports, what its InitDll and ExitDll answer, and its version resource.
namespace winhost
{
struct VersionStrings
{
    juce::String block; // language and code page as 8 hex digits, e.g. "040904E4"
    juce::StringPairArray values;
};

// The fixed part of the version resource: the numbers that installers and the file's
// properties read.
struct FixedVersion
{
    juce::String fileVersion;    // four numbers, e.g. "0.1.0.0"
    juce::String productVersion; // the same
    juce::String fileType;       // "app", "dll", "unknown", or the number of another type
};

// The names in the export table of a loaded module, in the table's (alphabetical) order.
std::vector<juce::String> exportedNames (void* module);

// The string blocks of the module file's version resource, one per translation it lists.
// Empty when the file has no version resource.
std::vector<VersionStrings> versionStrings (const juce::File& moduleFile);

// The fixed part of the module file's version resource; none when the file has no version
// resource.
std::optional<FixedVersion> fixedVersion (const juce::File& moduleFile);

// The keys a version resource's string block is asked for.
const juce::StringArray& versionKeys();

// Prints "module", "export", "entry", "version" and "fixedversion" lines for the module inside the bundle.
// Returns false, after printing why, when the module cannot be loaded.
bool describeModuleImage (const juce::File& bundle);
} // namespace winhost
