/*
 * Loads a Windows module and reads its plug-in factory. findModuleBinary picks the file,
 * ModuleHandle loads it and runs InitDll if the module exports one, and readModuleFactory hands
 * GetPluginFactory's address to readFactory while that handle still holds the module. Leaving
 * readModuleFactory destroys the handle, which calls ExitDll only after a successful InitDll, then
 * frees the library.
 */
#include <windows.h>

#include "FactoryReader.h"
#include "ModuleFactory.h"

// The factory of a Windows module, read as a Windows host reads it: LoadLibrary, InitDll,
// GetPluginFactory, and ExitDll once the factory is released.
namespace host
{
namespace
{
class ModuleHandle
{
public:
    explicit ModuleHandle (const juce::File& binary)
    {
        handle = LoadLibraryW (binary.getFullPathName().toWideCharPointer());
        if (handle == nullptr)
        {
            error = "cannot load " + binary.getFullPathName() + " (error " + juce::String ((int) GetLastError()) + ")";
            return;
        }
        // InitDll is optional: a module without it is used as loaded, and entered stays false so
        // ExitDll is never called for it.
        if (auto* initDll = reinterpret_cast<bool (*)()> (symbol ("InitDll")))
        {
            if (! initDll())
            {
                // The library stays loaded here; the destructor still frees it but skips ExitDll,
                // since entered is false.
                error = "the module's InitDll refused to start";
                return;
            }
            entered = true;
        }
    }

    ~ModuleHandle()
    {
        // ExitDll runs before FreeLibrary, while the module's code is still mapped.
        if (entered)
            if (auto* exitDll = reinterpret_cast<bool (*)()> (symbol ("ExitDll")))
                exitDll();
        if (handle != nullptr)
            FreeLibrary (handle);
    }

    void* symbol (const char* name) const
    {
        // After a failed load every name resolves to null, so readFactory would receive null.
        return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (handle, name)) : nullptr;
    }

    juce::String error;

private:
    HMODULE handle = nullptr;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (ModuleHandle)
};
} // namespace

juce::File findModuleBinary (const juce::File& bundle)
{
    const auto contents = bundle.getChildFile ("Contents");
    // Looks first for a file named like the bundle, e.g. Foo.vst3/Contents/x86_64-win/Foo.vst3.
    const auto own = contents.getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    if (own.existsAsFile())
        return own;

    // A module named differently, or a single-file module, still says what it holds.
    for (const auto& dll : contents.getChildFile ("x86_64-win").findChildFiles (juce::File::findFiles, false, "*.vst3"))
        return dll;
    // Reached only when x86_64-win holds no *.vst3 file; a path that is itself a file is then
    // loaded as the module.
    if (bundle.existsAsFile())
        return bundle;
    // An empty File means nothing was found; callers compare against juce::File() to detect it.
    return {};
}

juce::String readModuleFactory (const juce::File& bundle, FactoryDescription& description)
{
    // Cleared first so every failing return leaves an empty description.
    description = {};
    const auto binary = findModuleBinary (bundle);
    if (binary == juce::File())
        return "no module binary under " + bundle.getChildFile ("Contents").getFullPathName();

    ModuleHandle module (binary);
    if (module.error.isNotEmpty())
        return module.error;

    // module outlives this call to readFactory, so ExitDll and FreeLibrary run only after the
    // factory has been read.
    return readFactory (module.symbol ("GetPluginFactory"), description);
}
} // namespace host
