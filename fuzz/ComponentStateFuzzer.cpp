// A whole component state from a damaged or hostile project, handed to both plug-ins through
// their own VST 3 entry (IComponent::setState, by way of the framework's hosting), as a host
// does when it opens a project: the framework's wrapper takes its section off the end of the
// state and hands the rest to the plug-in. Both bundles are loaded once. Whatever was restored,
// the instance then saves a state that restores and saves again unchanged; every input starts
// from a fresh instance's state.
//
// Each plug-in's transport broadcasts from its construction on, so the target refuses to start
// unless the network is cut off.

#include "support/EntryPoints.h"
#include "support/NetworkCutOff.h"
#include "support/Require.h"

#include "PluginLoader.h"
#include "StateFile.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#ifndef FARROW_FUZZ_MODULE_DIRS
 #error "FARROW_FUZZ_MODULE_DIRS must list the bundles' module folders, separated by '|'"
#endif

namespace
{
struct Plugin
{
    host::PluginLoader loader;
    juce::MemoryBlock freshSave;
};

struct Harness
{
    juce::ScopedJuceInitialiser_GUI framework; // first in, last out
    std::vector<std::unique_ptr<Plugin>> plugins;
};

std::unique_ptr<Harness> harness;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::requireNetworkCutOff ("fuzz_component_state");

    harness = std::make_unique<Harness>();

    // Each module lies in Contents/<architecture>-linux inside its bundle.
    for (const auto& moduleDir : juce::StringArray::fromTokens (FARROW_FUZZ_MODULE_DIRS, "|", ""))
    {
        const auto bundle = juce::File (moduleDir).getParentDirectory().getParentDirectory();
        auto plugin = std::make_unique<Plugin>();
        if (const auto error = plugin->loader.load (bundle, 48000.0, 512); error.isNotEmpty())
        {
            std::fprintf (stderr, "fuzz_component_state: %s\n", error.toRawUTF8());
            std::exit (2);
        }
        plugin->freshSave = host::componentStateOf (*plugin->loader.getInstance());
        FUZZ_REQUIRE (plugin->freshSave.getSize() > 0);
        harness->plugins.push_back (std::move (plugin));
    }

    // The instances go before the statics that came into being with them (the plug-ins' own
    // among them): a handler registered after those runs before they die.
    std::atexit ([] { harness.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock state (data, size);

    for (auto& plugin : harness->plugins)
    {
        auto& instance = *plugin->loader.getInstance();

        // A fresh instance's state comes back as it was saved.
        host::restoreComponentState (instance, plugin->freshSave);
        FUZZ_REQUIRE (host::componentStateOf (instance) == plugin->freshSave);

        host::restoreComponentState (instance, state);

        // What the instance saves now loads and saves the same.
        const auto first = host::componentStateOf (instance);
        FUZZ_REQUIRE (first.getSize() > 0);
        host::restoreComponentState (instance, first);
        FUZZ_REQUIRE (host::componentStateOf (instance) == first);
    }
    return 0;
}
