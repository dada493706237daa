// Builds a real processor and its window inside the private test network (the processor's
// transport starts broadcasting as soon as it exists) and checks what the window shows and does.

#include "EditorWindowFixture.h"

namespace
{

const juce::Colour background (0xff192129);
const juce::Colour accent (0xff45cbb7);

// The parameter is the direction: true for Farrow Send.
class EditorWindow : public EditorWindowFixture,
                     public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        createProcessor (GetParam());
    }

    juce::Label& titleLabel() { return *labels.at (0); }
    juce::Label& captionLabel() { return *labels.at (1); }
    juce::Label& statusLabel() { return *labels.at (4); }
    juce::Label& countersLabel() { return *labels.at (5); }

    void setParameter (const char* id, float normalisedValue)
    {
        processor->parameters.getParameter (id)->setValueNotifyingHost (normalisedValue);
    }
};

TEST_P (EditorWindow, OpensWithTheBuildsTextsAndItsControlsInPlace)
{
    openWindow();

    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 310);
    EXPECT_EQ (titleLabel().getText(), GetParam() ? "Farrow Send" : "Farrow Return");
    EXPECT_EQ (captionLabel().getText(), GetParam() ? "DAW -> net -> Farrow" : "Farrow playback -> net -> DAW");
    EXPECT_EQ (labels.at (2)->getText(), "Device");
    EXPECT_EQ (labels.at (3)->getText(), "Network gain");
    EXPECT_EQ (toggle->getButtonText(), "Network enabled");
    EXPECT_EQ (titleLabel().getFont().getHeight(), 28.0f);
    EXPECT_TRUE (titleLabel().getFont().isBold());

    // resized hands each control its own row.
    EXPECT_EQ (titleLabel().getBounds(), juce::Rectangle<int> (20, 20, 580, 36));
    EXPECT_EQ (captionLabel().getBounds(), juce::Rectangle<int> (20, 56, 580, 26));
    EXPECT_EQ (labels.at (2)->getBounds(), juce::Rectangle<int> (20, 94, 100, 30));
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (120, 94, 480, 30));
    EXPECT_EQ (labels.at (3)->getBounds(), juce::Rectangle<int> (20, 132, 100, 32));
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (120, 132, 480, 32));
    EXPECT_EQ (toggle->getBounds(), juce::Rectangle<int> (20, 164, 210, 36));
    EXPECT_EQ (statusLabel().getBounds(), juce::Rectangle<int> (20, 200, 580, 28));
    EXPECT_EQ (countersLabel().getBounds(), juce::Rectangle<int> (20, 228, 580, 25));
}

TEST_P (EditorWindow, ShowsCurrentValuesBeforeTheFirstTimerTick)
{
    // Set before the window exists: a reopened window must show them at once.
    setParameter ("gain", processor->parameters.getParameterRange ("gain").convertTo0to1 (-6.0f));
    setParameter ("enabled", 0.0f);
    auto& transport = processor->transport;
    TransportProbe::network (transport).txPackets.store (4294967295u, std::memory_order_relaxed);
    TransportProbe::network (transport).rxPackets.store (2, std::memory_order_relaxed);
    TransportProbe::network (transport).lostPackets.store (3, std::memory_order_relaxed);
    TransportProbe::network (transport).droppedBlocks.store (4, std::memory_order_relaxed);
    TransportProbe::network (transport).playbackRing.underruns.store (5, std::memory_order_relaxed);
    TransportProbe::network (transport).playbackRing.trims.store (6, std::memory_order_relaxed);

    openWindow();

    EXPECT_NEAR (slider->getValue(), -6.0, 1.0e-4);
    EXPECT_TRUE (slider->getTextFromValue (slider->getValue()).endsWith (" dB"));
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (statusLabel().getText(), "Network disabled");
    // IO is left out: the network thread may count socket errors meanwhile.
    EXPECT_TRUE (countersLabel().getText().startsWith ("TX 4294967295   RX 2   Lost 3   Drop 4   Under 5   Trim 6   IO "))
        << countersLabel().getText();
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (boxItems(), (BoxItems { { 1, "Automatic (first discovered device)" } }));

    // The controls reach the parameters.
    toggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (processor->parameters.getRawParameterValue ("enabled")->load(), 0.5f);
    slider->setValue (3.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("gain")->load(), 3.0f, 1.0e-4f);
}

TEST_P (EditorWindow, BoxListsDevicesSortedAndFollowsTheChosenName)
{
    setDiscovered ({ "Farrow-00000C", "Farrow-00000B" });
    processor->transport.messageSide().setDevice ("Farrow-00000B");
    openWindow();

    EXPECT_EQ (boxItems(), (BoxItems { { 1, "Automatic (first discovered device)" },
                                       { 2, "Farrow-00000B" },
                                       { 3, "Farrow-00000C" } }));
    EXPECT_EQ (box->getSelectedId(), 2);

    // A new device that sorts first moves the chosen one down an id; the selection goes with it.
    setDiscovered ({ "Farrow-00000C", "Farrow-00000B", "Farrow-00000A" });
    editor->timerCallback();
    EXPECT_EQ (boxItems(), (BoxItems { { 1, "Automatic (first discovered device)" },
                                       { 2, "Farrow-00000A" },
                                       { 3, "Farrow-00000B" },
                                       { 4, "Farrow-00000C" } }));
    EXPECT_EQ (box->getSelectedId(), 3);

    // The chosen device drops out of the list: the box shows automatic, the choice stays.
    setDiscovered ({ "Farrow-00000C", "Farrow-00000A" });
    editor->timerCallback();
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (box->getText(), "Automatic (first discovered device)");
    EXPECT_EQ (processor->transport.messageSide().getDeviceName(), "Farrow-00000B");

    // It announces itself again and is selected again.
    setDiscovered ({ "Farrow-00000C", "Farrow-00000A", "Farrow-00000B" });
    editor->timerCallback();
    EXPECT_EQ (box->getSelectedId(), 3);
}

TEST_P (EditorWindow, PickingAnItemSetsTheTransportsChoice)
{
    setDiscovered ({ "Farrow-00000B", "Farrow-00000A" });
    openWindow();

    box->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->transport.messageSide().getDeviceName(), "Farrow-00000B");

    editor->timerCallback();
    EXPECT_EQ (box->getSelectedId(), 3);

    // The automatic item clears the choice.
    box->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->transport.messageSide().getDeviceName(), "");
}

TEST_P (EditorWindow, APickHoldsWhenARefreshComesBeforeItsChangeNotice)
{
    setDiscovered ({ "Farrow-00000A", "Farrow-00000B" });
    processor->transport.messageSide().setDevice ("Farrow-00000B");
    openWindow();
    ASSERT_EQ (box->getSelectedId(), 3);

    const struct
    {
        const char* what;
        std::vector<const char*> listAtRefresh;
        int pickedId;
        const char* expectedChoice;
        int expectedShownId;
    } cases[] = {
        { "listed device", { "Farrow-00000A", "Farrow-00000B" }, 2, "Farrow-00000A", 2 },
        { "automatic item", { "Farrow-00000A", "Farrow-00000B" }, 1, "", 1 },
        // The list changes in the same refresh: the pick means the name the user saw.
        { "device that sorts after a newcomer", { "Farrow-000001", "Farrow-00000A", "Farrow-00000B" }, 2, "Farrow-00000A", 3 },
        // The picked device vanishes in that refresh: the transport waits for it, and the box
        // shows automatic without the late notice taking that for a pick of its own.
        { "device that drops out", { "Farrow-00000B" }, 2, "Farrow-00000A", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Start from what the window shows for the list before the refresh.
        setDiscovered ({ "Farrow-00000A", "Farrow-00000B" });
        processor->transport.messageSide().setDevice ("Farrow-00000B");
        editor->timerCallback();
        ASSERT_EQ (box->getSelectedId(), 3);

        // The user's pick is in the box, its change notice still queued on the message loop...
        box->setSelectedId (c.pickedId, juce::dontSendNotification);
        // ...when a refresh runs...
        setDiscovered (c.listAtRefresh);
        editor->timerCallback();
        EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String (c.expectedChoice));
        EXPECT_EQ (box->getSelectedId(), c.expectedShownId);

        // ...and then the notice arrives; it must not undo the pick.
        box->onChange();
        EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String (c.expectedChoice));
    }
}

TEST_P (EditorWindow, PicturePaintsBackgroundAndAccentBar)
{
    openWindow();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_EQ (image.getWidth(), 620);
    ASSERT_EQ (image.getHeight(), 310);

    const juce::File png (juce::String (FARROW_WINDOW_PNG_DIR) + (GetParam() ? "/farrow-send-window.png" : "/farrow-return-window.png"));
    png.getParentDirectory().createDirectory();
    png.deleteFile();
    {
        juce::FileOutputStream out (png);
        ASSERT_TRUE (out.openedOk()) << png.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    const auto reread = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (reread.isValid());

    for (const auto& picture : { image, reread })
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            for (int y = 0; y < 3; ++y)
                ASSERT_EQ (picture.getPixelAt (x, y).getARGB(), accent.getARGB()) << "x " << x << ", y " << y;

            // Below the bar and above the title row nothing but the background.
            for (int y = 3; y < 20; ++y)
                ASSERT_EQ (picture.getPixelAt (x, y).getARGB(), background.getARGB()) << "x " << x << ", y " << y;
        }

        // The empty strip below the counter line.
        EXPECT_EQ (picture.getPixelAt (300, 290).getARGB(), background.getARGB());
    }

    // The bar follows the window's width at any size.
    editor->setSize (250, 120);
    const auto small = editor->createComponentSnapshot (editor->getLocalBounds());
    for (int x = 0; x < 250; ++x)
    {
        ASSERT_EQ (small.getPixelAt (x, 2).getARGB(), accent.getARGB()) << "x " << x;
        ASSERT_EQ (small.getPixelAt (x, 3).getARGB(), background.getARGB()) << "x " << x;
    }
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Directions, EditorWindow, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Send" : "Return"; });
