#include "ModuleFactory.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>
#include <sys/utsname.h>

namespace host
{
namespace
{
juce::String fromFixed (const Steinberg::char8* text, size_t size)
{
    size_t length = 0;
    while (length < size && text[length] != 0)
        ++length;
    return juce::String::fromUTF8 (text, (int) length).trim();
}

template <size_t N>
juce::String fromFixed (const Steinberg::char8 (&text)[N])
{
    return fromFixed (text, N);
}

juce::String classIdText (const Steinberg::TUID id)
{
    return juce::String::toHexString (id, (int) sizeof (Steinberg::TUID), 0).toUpperCase();
}

// Keeps the module open, and entered, for as long as its factory is in use.
class ModuleHandle
{
public:
    explicit ModuleHandle (const juce::File& binary)
    {
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* why = dlerror();
            error = "cannot load " + binary.getFullPathName() + ": " + (why != nullptr ? why : "unknown reason");
            return;
        }

        using Entry = bool (*) (void*);
        if (auto* entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry")))
        {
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

// Releases a factory interface when it goes out of scope.
template <typename Interface>
struct Released
{
    Interface* p = nullptr;
    ~Released()
    {
        if (p != nullptr)
            p->release();
    }
};
} // namespace

juce::File findModuleBinary (const juce::File& bundle)
{
    const auto contents = bundle.getChildFile ("Contents");

    utsname machine {};
    if (uname (&machine) == 0)
    {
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
    if (binary == juce::File())
        return "no module binary under " + bundle.getChildFile ("Contents").getFullPathName();

    ModuleHandle module (binary);
    if (module.error.isNotEmpty())
        return module.error;

    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    auto* getFactory = reinterpret_cast<GetFactory> (module.symbol ("GetPluginFactory"));
    if (getFactory == nullptr)
        return "the module exports no GetPluginFactory";

    Released<Steinberg::IPluginFactory> factory { getFactory() };
    if (factory.p == nullptr)
        return "GetPluginFactory returned no factory";

    Steinberg::PFactoryInfo info {};
    if (factory.p->getFactoryInfo (&info) != Steinberg::kResultOk)
        return "the factory gives no factory information";
    description.vendor = fromFixed (info.vendor);
    description.url = fromFixed (info.url);
    description.email = fromFixed (info.email);
    description.flags = info.flags;

    Released<Steinberg::IPluginFactory2> factory2;
    if (factory.p->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2.p))
        != Steinberg::kResultOk)
        factory2.p = nullptr;

    const auto count = factory.p->countClasses();
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        FactoryClass entry;
        Steinberg::PClassInfo basic {};
        if (factory.p->getClassInfo (i, &basic) != Steinberg::kResultOk)
            return "the factory gives no information on class " + juce::String (i);
        entry.category = fromFixed (basic.category);
        entry.name = fromFixed (basic.name);
        entry.classId = classIdText (basic.cid);
        entry.cardinality = basic.cardinality;

        Steinberg::PClassInfo2 extended {};
        if (factory2.p != nullptr && factory2.p->getClassInfo2 (i, &extended) == Steinberg::kResultOk)
        {
            entry.hasExtendedInfo = true;
            entry.subCategories = fromFixed (extended.subCategories);
            entry.vendor = fromFixed (extended.vendor);
            entry.version = fromFixed (extended.version);
            entry.sdkVersion = fromFixed (extended.sdkVersion);
            entry.classFlags = extended.classFlags;
        }
        description.classes.push_back (entry);
    }
    return {};
}
} // namespace host
