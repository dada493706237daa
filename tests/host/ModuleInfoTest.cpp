#include "BundlePaths.h"
#include "HostProcess.h"
#include "TestNetwork.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

// The moduleinfo.json that the build writes into each bundle must say what the module's factory
// says: a host that trusts the file and never loads the module would otherwise list classes
// that do not exist, or miss the ones that do. The factory is read by loading the bundle in the
// console host, so each case runs inside a test network of its own.
namespace
{
// The file is the plug-in SDK's relaxed JSON: a comma may follow the last element of an object
// or an array. Those commas go, so that the framework's strict parser reads the rest.
juce::var parseModuleInfo (const juce::String& text)
{
    juce::String strict;
    bool inString = false;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\'))
            inString = ! inString;
        if (! inString && c == ',')
        {
            int next = i + 1;
            while (next < text.length() && juce::CharacterFunctions::isWhitespace (text[next]))
                ++next;
            if (next < text.length() && (text[next] == '}' || text[next] == ']'))
                continue;
        }
        strict += juce::String::charToString (c);
    }
    return juce::JSON::parse (strict);
}

juce::String joined (const juce::var& list)
{
    juce::StringArray items;
    if (const auto* array = list.getArray())
        for (const auto& item : *array)
            items.add (item.toString());
    return items.joinIntoString ("|");
}

class ModuleInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testnet::requireTestNetwork();
        unsetenv ("DISPLAY");
    }
};

TEST_F (ModuleInfo, ListsTheClassesTheFactoryReports)
{
    for (const auto& path : { bundles::send(), bundles::receive() })
    {
        const juce::File bundle (path);
        SCOPED_TRACE (bundle.getFileName());
        const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        const auto info = parseModuleInfo (file.loadFileAsString());
        ASSERT_TRUE (info.isObject()) << file.loadFileAsString();

        HostProcess host ({ path, "--describe" });
        ASSERT_EQ (host.waitForExit(), 0) << host.transcript();

        const auto factory = host.linesOf ("factory").at (0).fields();
        EXPECT_EQ (info["Factory Info"]["Vendor"].toString(), juce::String (factory.at ("vendor")));
        EXPECT_EQ (info["Name"].toString(), bundle.getFileNameWithoutExtension());
        EXPECT_EQ (info["Version"].toString(), juce::String (host.linesOf ("plugin").at (0).fields().at ("version")));

        // Class by class, in the factory's order; the file lists sub-categories only for the
        // classes that have any.
        const auto classLines = host.linesOf ("class");
        const auto* classes = info["Classes"].getArray();
        ASSERT_NE (classes, nullptr);
        ASSERT_EQ (static_cast<size_t> (classes->size()), classLines.size());
        ASSERT_EQ (factory.at ("classes"), std::to_string (classLines.size()));
        for (size_t i = 0; i < classLines.size(); ++i)
        {
            std::map<juce::String, juce::String> reported;
            for (const auto& [key, value] : classLines[i].fields())
                reported[juce::String (key)] = juce::String (value);
            const auto& listed = classes->getReference (static_cast<int> (i));
            SCOPED_TRACE (reported.at ("category"));
            EXPECT_EQ (listed["CID"].toString(), reported.at ("cid"));
            EXPECT_EQ (listed["Name"].toString(), reported.at ("name"));
            EXPECT_EQ (listed["Category"].toString(), reported.at ("category"));
            EXPECT_EQ (joined (listed["Sub Categories"]), reported.at ("subcategories"));
            EXPECT_EQ (listed["Vendor"].toString(), reported.at ("vendor"));
            EXPECT_EQ (listed["Version"].toString(), reported.at ("version"));
            EXPECT_EQ (listed["SDKVersion"].toString(), reported.at ("sdk"));
        }
    }
}
} // namespace
