// The device box's menu really open on a virtual display, while the list of devices changes
// under it: the user clicks an item as a user does, and the choice is the device that item
// names.

#include "EditorWindowFixture.h"
#include "NamedCase.h"
#include "VirtualDisplay.h"
#include "VirtualPointer.h"

#include <functional>
#include <memory>

// One round of the framework's message loop, as its own loop runs it; true when it delivered
// something. Declared here because the framework keeps it to itself (in its detail namespace
// from version 8 on), and a test may not run the loop any other way without modal loops.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
#else
namespace juce
#endif
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
#if JUCE_MAJOR_VERSION >= 8
using juce::detail::dispatchNextMessageOnSystemQueue;
#else
using juce::dispatchNextMessageOnSystemQueue;
#endif

// A watchdog for a hang (a menu that never opens or never closes), not a measure of speed.
constexpr uint32_t watchdogMs = 30000;

// The menu takes the release of a click as a pick only once it has been open this long (an
// earlier release may end the press that opened it); the test waits at least this.
constexpr uint32_t menuArmingMs = 300;

constexpr const char* automaticText = "Automatic (first discovered device)";

// The lists are written in the box's sorted order.
struct MenuCase : NamedCase
{
    std::vector<const char*> listedAtOpen;
    const char* chosenAtOpen;
    std::vector<const char*> listedWhileOpen;
    const char* clicked;
    const char* shownAfterwards; // the box's text once a refresh after the menu closed
};

const MenuCase menuCases[] = {
    // The newcomer sorts before the clicked device: numbered by position it would take the
    // clicked device's id.
    { { "DeviceAppears" }, { "Farrow-00000A", "Farrow-00000C" }, "",
      { "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }, "Farrow-00000C", "Farrow-00000C" },
    // A device before the clicked one drops out: the clicked one's id would be past the end.
    { { "OtherDeviceDropsOut" }, { "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }, "Farrow-00000A",
      { "Farrow-00000A", "Farrow-00000C" }, "Farrow-00000C", "Farrow-00000C" },
    // The clicked device itself drops out: it is still chosen and waited for, and the box shows
    // automatic until it answers again.
    { { "ClickedDeviceDropsOut" }, { "Farrow-00000A", "Farrow-00000B", "Farrow-00000C" }, "Farrow-00000A",
      { "Farrow-00000A", "Farrow-00000B" }, "Farrow-00000C", automaticText },
};

// Where a user would point at a component: its centre, in pixels of the X window that shows it.
struct WindowPoint
{
    unsigned long window;
    int x, y;
};

WindowPoint centreOf (juce::Component& component)
{
    auto* top = component.getTopLevelComponent();
    auto* peer = top->getPeer();
    const auto centre = top->getLocalPoint (&component, component.getLocalBounds().getCentre()).toDouble()
                      * peer->getPlatformScaleFactor();
    return { static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_int> (peer->getNativeHandle())),
             juce::roundToInt (centre.x), juce::roundToInt (centre.y) };
}

// The box is the same in both builds; the window tests open it in the Return build.
class DeviceMenu : public EditorWindowFixture,
                   public ::testing::WithParamInterface<MenuCase>
{
protected:
    void SetUp() override
    {
        const auto& display = VirtualDisplay::forThisProcess();
        ASSERT_EQ (display.error(), "");
        pointer = std::make_unique<VirtualPointer> (display.name());
        ASSERT_TRUE (pointer->isOpen()) << "cannot reach " << display.name();
        createProcessor (false);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EditorWindowFixture::TearDown();
    }

    // The devices answer, and go on answering while the test waits, so that none drops out of
    // the list however long a wait takes.
    void announce (const std::vector<const char*>& names)
    {
        announcing = names;
        setDiscovered (announcing);
    }

    // Runs the message loop until `done` holds; false if the watchdog ran out first.
    bool runUntil (const std::function<bool()>& done)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() - start > watchdogMs)
                return false;

            if (! dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

            setDiscovered (announcing);
        }

        return true;
    }

    // Runs the message loop until everything posted so far has been delivered.
    bool runPosted()
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return runUntil ([delivered] { return *delivered; });
    }

    // The window on the screen, as a host shows it; the server has mapped it on return.
    void showWindow()
    {
        openWindow();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto window = centreOf (*editor).window;
        ASSERT_TRUE (runUntil ([&] { return pointer->isViewable (window); })) << "the window was not mapped";
    }

    // The pointer moves onto the target, and the left button goes down and up there.
    bool click (juce::Component& target)
    {
        const auto at = centreOf (target);
        return pointer->moveTo (at.window, at.x, at.y)
            && pointer->pressLeftButton (at.window, at.x, at.y)
            && pointer->releaseLeftButton (at.window, at.x, at.y);
    }

    // The item of the open menu that shows `text`, or nothing while no menu shows it.
    juce::Component* menuItem (const juce::String& text) const
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* window = desktop.getComponent (i);
            if (window == editor.get() || ! window->isShowing())
                continue;

            for (auto* item : window->getChildren())
                if (auto* handler = item->getAccessibilityHandler())
                    if (handler->getTitle() == text)
                        return item;
        }

        return nullptr;
    }

    std::unique_ptr<VirtualPointer> pointer;
    std::vector<const char*> announcing;
};

TEST_P (DeviceMenu, ClickChoosesTheDeviceItNamesWhileTheListChanges)
{
    const auto& c = GetParam();
    announce (c.listedAtOpen);
    processor->transport.messageSide().setDevice (c.chosenAtOpen);
    showWindow();
    const auto itemsAtOpen = boxItems();

    // The user clicks the box; its menu opens on the screen.
    ASSERT_TRUE (click (*box));
    ASSERT_TRUE (runUntil ([&] { return menuItem (c.clicked) != nullptr; })) << "the menu did not open";
    ASSERT_TRUE (box->isPopupActive());
    const auto openedAt = juce::Time::getMillisecondCounter();

    // The list changes while the menu is open, and the window refreshes.
    announce (c.listedWhileOpen);
    editor->timerCallback();
    EXPECT_TRUE (box->isPopupActive());
    EXPECT_EQ (boxItems(), itemsAtOpen) << "the box's ids changed under its open menu";

    // The user clicks the device in the menu.
    ASSERT_TRUE (runUntil ([&] { return juce::Time::getMillisecondCounter() - openedAt >= menuArmingMs; }));
    auto* item = menuItem (c.clicked);
    ASSERT_NE (item, nullptr) << "the menu closed before the click";
    ASSERT_TRUE (click (*item));
    ASSERT_TRUE (runUntil ([&] { return ! box->isPopupActive(); })) << "the menu did not close";
    ASSERT_TRUE (runPosted());

    EXPECT_EQ (chosenDevice(), juce::String (c.clicked));

    // The next refresh lists what is there now and shows the choice.
    editor->timerCallback();
    BoxItems expected { { 1, automaticText } };
    for (const auto* name : c.listedWhileOpen)
        expected.emplace_back ((int) expected.size() + 1, name);
    EXPECT_EQ (boxItems(), expected);
    EXPECT_EQ (box->getText(), juce::String (c.shownAfterwards));
    EXPECT_EQ (chosenDevice(), juce::String (c.clicked));
}

INSTANTIATE_TEST_SUITE_P (ListChangesWhileOpen, DeviceMenu, ::testing::ValuesIn (menuCases), CaseName());
} // namespace
