#include "NamedCase.h"
#include "PngPicture.h"
#include "ScratchDirectory.h"
#include "TestNetwork.h"
#include "WineHost.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

// Each plug-in as a Windows module, as a Windows host meets it: loaded by the Windows console
// host under Wine, with no device on the network.
namespace
{
constexpr int hostTimeoutMs = 120000; // the first run in a build folder makes Wine's prefix

struct ModuleCase : NamedCase
{
    std::string (*bundle)();
    std::string productName;
    std::string pluginCodeHex; // the four-character plug-in code as the class identifiers end
    std::string subCategories;
};

class WindowsModule : public ::testing::TestWithParam<ModuleCase>
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }

    std::vector<std::string> arguments (const std::vector<std::string>& options) const
    {
        return winebuild::hostArguments (GetParam().bundle(), options);
    }
};

TEST_P (WindowsModule, ExportsItsEntryPointsCarriesItsVersionResourceAndItsFactoryReads)
{
    const auto& c = GetParam();
    HostProcess host (winebuild::runner(), arguments ({ "--describe", "--blocks", "20" }));
    ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();

    // The module's export table holds exactly the three entry points, and the two that a host
    // calls around everything else both answer true.
    std::vector<std::string> exports;
    for (const auto& line : winebuild::linesOf (host, "export"))
        exports.push_back (line.at ("name"));
    EXPECT_EQ (exports, (std::vector<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));
    const auto entry = winebuild::linesOf (host, "entry");
    ASSERT_EQ (entry.size(), 1u) << host.transcript();
    EXPECT_EQ (entry[0].at ("InitDll"), "1");
    EXPECT_EQ (entry[0].at ("ExitDll"), "1");

    // One block of version strings, US English in Windows-1252.
    const auto version = winebuild::linesOf (host, "version");
    ASSERT_EQ (version.size(), 1u) << host.transcript();
    const std::map<std::string, std::string> expectedVersion { { "block", "040904E4" },
                                                               { "CompanyName", "Brindell" },
                                                               { "FileDescription", c.productName },
                                                               { "ProductName", c.productName },
                                                               { "FileVersion", "0.1.0" },
                                                               { "ProductVersion", "0.1.0" } };
    EXPECT_EQ (version[0], expectedVersion);

    // The fixed numbers that installers and the file's properties read: the same version in
    // four parts, and a DLL.
    const auto fixed = winebuild::linesOf (host, "fixedversion");
    ASSERT_EQ (fixed.size(), 1u) << host.transcript();
    const std::map<std::string, std::string> expectedFixed { { "fileVersion", "0.1.0.0" },
                                                             { "productVersion", "0.1.0.0" },
                                                             { "fileType", "dll" } };
    EXPECT_EQ (fixed[0], expectedFixed);

    const auto factory = winebuild::linesOf (host, "factory");
    ASSERT_EQ (factory.size(), 1u) << host.transcript();
    EXPECT_EQ (factory[0].at ("vendor"), "Brindell");
    EXPECT_EQ (factory[0].at ("url"), "");
    EXPECT_EQ (factory[0].at ("email"), "");
    EXPECT_EQ (factory[0].at ("flags"), "16");

    // The audio module and the edit controller. JUCE 7's wrapper, which the Windows build uses,
    // offers no compatibility class, and its SDK is 3.7.2.
    const auto classes = winebuild::linesOf (host, "class");
    ASSERT_EQ (classes.size(), 2u) << host.transcript();
    const std::vector<std::string> categories { "Audio Module Class", "Component Controller Class" };
    for (size_t i = 0; i < classes.size(); ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        const auto& k = classes[i];
        EXPECT_EQ (k.at ("category"), categories[i]);
        EXPECT_EQ (k.at ("name"), c.productName);
        EXPECT_EQ (k.at ("subcategories"), c.subCategories);
        EXPECT_EQ (k.at ("vendor"), "Brindell");
        EXPECT_EQ (k.at ("version"), "0.1.0");
        EXPECT_EQ (k.at ("sdk"), "VST 3.7.2");
        EXPECT_EQ (k.at ("flags"), "0");
        EXPECT_EQ (k.at ("cardinality"), "2147483647");
        const auto& cid = k.at ("cid");
        ASSERT_EQ (cid.size(), 32u);
        EXPECT_EQ (cid.substr (16), "4272646C" + c.pluginCodeHex) << "the identifier does not come from Brdl and the plug-in code";
    }

    // Silence in, with no device: silence out, every sample a number.
    const auto run = winebuild::linesOf (host, "run");
    ASSERT_EQ (run.size(), 1u) << host.transcript();
    EXPECT_EQ (run[0].at ("blocks"), "20");
    EXPECT_EQ (run[0].at ("peak"), "0.000000");
    EXPECT_EQ (run[0].at ("nonfinite"), "0");
}

TEST_P (WindowsModule, StateSavedUnderWineRestoresEveryParameter)
{
    ScratchDirectory dir;
    const auto state = winebuild::windowsPath (dir.file ("state.bin"));

    {
        HostProcess host (winebuild::runner(), arguments ({ "--set", "gain=-7.5", "--set", "enabled=0", "--save-state", state }));
        ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();
        ASSERT_EQ (winebuild::linesOf (host, "state").size(), 1u) << host.transcript();
        ASSERT_EQ (winebuild::linesOf (host, "state").front().count ("saved"), 1u) << host.transcript();
    }

    // A fresh instance, restored, holds both values; the defaults (0 dB, on) would show a
    // restore that did nothing.
    HostProcess host (winebuild::runner(), arguments ({ "--load-state", state }));
    ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();
    std::map<std::string, std::string> finalText;
    for (const auto& line : winebuild::linesOf (host, "final"))
        finalText[line.at ("name")] = line.at ("text");
    EXPECT_EQ (finalText["Network gain (dB)"], "-7.5") << host.transcript();
    EXPECT_EQ (finalText["Network enabled"], "Off") << host.transcript();
}

TEST_P (WindowsModule, WindowOpensAndDrawsItsControls)
{
    ScratchDirectory dir;
    const auto file = dir.file ("window.png");
    HostProcess host (winebuild::runner(), arguments ({ "--editor-screenshot", winebuild::windowsPath (file) }));
    ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();

    const auto opened = winebuild::linesOf (host, "editor");
    ASSERT_EQ (opened.size(), 1u) << host.transcript();
    const int width = std::stoi (opened[0].at ("width"));
    const int height = std::stoi (opened[0].at ("height"));

    const auto pixels = picture::readPng (file);
    ASSERT_EQ (pixels.error, "");
    EXPECT_EQ (pixels.width, width);
    EXPECT_EQ (pixels.height, height);

    // A window that never painted is one colour (black from the screen, or the background
    // alone). The window's title, labels, counters and controls cover several per cent of it
    // in many shades of anti-aliased text.
    const auto content = picture::contentOf (pixels);
    std::cout << "figures: window " << pixels.width << "x" << pixels.height << " drawn_fraction=" << content.drawnFraction
              << " colours=" << content.colours << std::endl;
    RecordProperty ("drawn_percent", static_cast<int> (content.drawnFraction * 100.0));
    RecordProperty ("colours", static_cast<int> (content.colours));
    EXPECT_GT (content.drawnFraction, 0.03);
    EXPECT_GT (content.colours, 32u);
}

INSTANTIATE_TEST_SUITE_P (
    Modules, WindowsModule,
    ::testing::Values (ModuleCase { { "Return" }, winebuild::returnBundle, "Farrow Return", "46775274", "Fx|Generator|Network" },
                       ModuleCase { { "Send" }, winebuild::sendBundle, "Farrow Send", "46775364", "Fx|Network" }),
    CaseName());
} // namespace
