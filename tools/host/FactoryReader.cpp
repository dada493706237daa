/*
 * Calls a VST 3 module's GetPluginFactory and copies the factory information and each class's
 * information into a FactoryDescription. The PClassInfo2 fields are added when the factory also
 * offers IPluginFactory2. The Released guards release every interface obtained, on every return
 * path. On an error the function returns a message and description keeps only what was read before
 * it.
 */
#include "FactoryReader.h"

#include <pluginterfaces/base/ipluginbase.h>

namespace host
{
namespace
{
juce::String fromFixed (const Steinberg::char8* text, size_t size)
{
    // Fixed-size fields may fill the whole array with no terminator, so the length is bounded by
    // size.
    size_t length = 0;
    while (length < size && text[length] != 0)
        ++length;
    return juce::String::fromUTF8 (text, (int) length).trim();
}

template <size_t N>
juce::String fromFixed (const Steinberg::char8 (&text)[N])
{
    // N comes from the array type, so every field is read within its own bounds.
    return fromFixed (text, N);
}

juce::String classIdText (const Steinberg::TUID id)
{
    // The 16-byte identifier becomes 32 uppercase hex digits, with no separators because the group
    // size is 0.
    return juce::String::toHexString (id, (int) sizeof (Steinberg::TUID), 0).toUpperCase();
}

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

juce::String readFactory (void* getPluginFactory, FactoryDescription& description)
{
    // Reset first, so classes from an earlier description do not remain.
    description = {};
    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    auto* getFactory = reinterpret_cast<GetFactory> (getPluginFactory);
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
    // A successful query hands over a reference that the guard releases; on failure the pointer is
    // set to null so the guard releases nothing.
    if (factory.p->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2.p))
        != Steinberg::kResultOk)
        factory2.p = nullptr;

    const auto count = factory.p->countClasses();
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        FactoryClass entry;
        Steinberg::PClassInfo basic {};
        // A class that gives no information ends the read; the classes before it stay in
        // description.
        if (factory.p->getClassInfo (i, &basic) != Steinberg::kResultOk)
            return "the factory gives no information on class " + juce::String (i);
        entry.category = fromFixed (basic.category);
        entry.name = fromFixed (basic.name);
        entry.classId = classIdText (basic.cid);
        entry.cardinality = basic.cardinality;

        Steinberg::PClassInfo2 extended {};
        // hasExtendedInfo stays false when there is no second interface or the call fails for this
        // class.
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
