#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What a VST 3 module's factory says about itself, read straight from the module through its
// entry points, as a host sees it before it creates anything.
namespace host
{
struct FactoryClass
{
    juce::String category;
    juce::String name;
    juce::String classId; // the 16 identifier bytes as 32 upper-case hex digits, in memory order
    int cardinality = 0;
    bool hasExtendedInfo = false; // the fields below come from the factory's second interface
    juce::String subCategories;
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion;
    juce::uint32 classFlags = 0;
};

struct FactoryDescription
{
    juce::String vendor;
    juce::String url;
    juce::String email;
    juce::int32 flags = 0;
    std::vector<FactoryClass> classes;
};

// The module's binary inside a bundle: Contents/<architecture>-linux/<bundle name>.so.
juce::File findModuleBinary (const juce::File& bundle);

// Opens the module, asks its factory, and closes it again. Returns an empty text on success,
// otherwise what went wrong.
juce::String readModuleFactory (const juce::File& bundle, FactoryDescription& description);
} // namespace host
