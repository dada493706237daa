/*
 * Finds the shared object inside a Linux VST 3 bundle, opens it with dlopen and runs its
 * ModuleEntry if it exports one. It then hands the GetPluginFactory symbol to readFactory.
 * ModuleHandle ties the module's lifetime to a scope: readModuleFactory keeps the module open only
 * while the factory is read. On destruction the handle calls ModuleExit, but only after a
 * successful entry, and then dlclose.
 */
#include "ModuleFactory.h"

#include "FactoryReader.h"

#include <dlfcn.h>
#include <sys/utsname.h>

namespace host
{
namespace
{
// Keeps the module open, and entered, for as long as its factory is in use.
class ModuleHandle
{
public:
    explicit ModuleHandle (const juce::File& binary)
    {
        // RTLD_NOW resolves every symbol at load, so unresolved ones fail here with dlerror's
        // text. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* why = dlerror();
            error = "cannot load " + binary.getFullPathName() + ": " + (why != nullptr ? why : "unknown reason");
            return;
        }

        using Entry = bool (*) (void*);
        // A module without ModuleEntry is still used; entered stays false, so ModuleExit is never
        // called for it.
        if (auto* entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry")))
        {
            // When entry refuses, the handle stays open and the destructor closes it without
            // calling ModuleExit.
            if (! entry (handle))
            {
                error = "the module's ModuleEntry refused to start";
                return;
            }
            entered = true;
        }
    }

    ~ModuleHandle()
    {
        if (entered)
            if (auto* exitFn = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exitFn();
        if (handle != nullptr)
            dlclose (handle);
    }

    void* symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

    juce::String error;

private:
    void* handle = nullptr;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (ModuleHandle)
};
} // namespace

juce::File findModuleBinary (const juce::File& bundle)
{
    const auto contents = bundle.getChildFile ("Contents");

    utsname machine {};
    if (uname (&machine) == 0)
    {
        // The path comes from uname's machine field; for example, x86_64 gives
        // Contents/x86_64-linux/<bundle name>.so.
        const auto own = contents.getChildFile (juce::String (machine.machine) + "-linux")
                             .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        if (own.existsAsFile())
            return own;
    }

    // A bundle for another architecture, or one whose binary is named differently, still says
    // what it holds; loading it then fails with the loader's own message.
    for (const auto& dir : contents.findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& so : dir.findChildFiles (juce::File::findFiles, false, "*.so"))
            return so;
    return {};
}

juce::String readModuleFactory (const juce::File& bundle, FactoryDescription& description)
{
    description = {};
    const auto binary = findModuleBinary (bundle);
    // An empty File means neither the own-architecture path nor any *-linux folder held a .so.
    if (binary == juce::File())
        return "no module binary under " + bundle.getChildFile ("Contents").getFullPathName();

    ModuleHandle module (binary);
    if (module.error.isNotEmpty())
        return module.error;

    // The module is destroyed only after readFactory returns, so the factory is read while the
    // module is still open and entered.
    return readFactory (module.symbol ("GetPluginFactory"), description);
}
} // namespace host
