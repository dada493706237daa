#include "EditorScreenshot.h"

#include "ConsoleOutput.h"
#include "X11Capture.h"

#include <cmath>

namespace host
{
EditorScreenshot::EditorScreenshot (juce::AudioProcessor& p, juce::File file, int settle,
                                    std::function<void (bool)> onDone)
    : processor (p), target (std::move (file)), settleMs (settle), done (std::move (onDone))
{
}

EditorScreenshot::~EditorScreenshot()
{
    stopTimer();
    close();
}

juce::String EditorScreenshot::open()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return "no display to open the editor on (run under xvfb-run)";

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return "the plug-in has no editor";

    window = std::make_unique<juce::DocumentWindow> (processor.getName(), juce::Colours::black, 0, true);
    window->setUsingNativeTitleBar (true);
    window->setContentNonOwned (editor.get(), true);
    window->setTopLeftPosition (20, 20);
    window->setVisible (true);
    printLine ("editor open width=" + juce::String (editor->getWidth()) + " height=" + juce::String (editor->getHeight()));
    startTimer (settleMs);
    return {};
}

void EditorScreenshot::timerCallback()
{
    stopTimer();
    const auto error = captureAndSave();
    if (error.isNotEmpty())
        printError ("editor screenshot: " + error);
    close();
    if (done)
        done (error.isEmpty());
}

juce::String EditorScreenshot::captureAndSave()
{
    auto* peer = window->getPeer();
    if (peer == nullptr)
        return "the window has no native window";

    // The editor's area inside the native window, in the screen's own pixels.
    const auto area = peer->getComponent().getLocalArea (editor.get(), editor->getLocalBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor->getScreenBounds());
    const double scale = display != nullptr ? display->scale : 1.0;
    const auto physical = (area.toDouble() * scale).toNearestInt();

    CapturedPixels pixels;
    const auto error = captureWindowArea ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                          physical.getX(), physical.getY(), physical.getWidth(),
                                          physical.getHeight(), pixels);
    if (! error.empty())
        return juce::String (error);

    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    {
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                bitmap.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) y * (size_t) pixels.width + (size_t) x]));
    }

    target.deleteFile();
    auto stream = target.createOutputStream();
    if (stream == nullptr || ! juce::PNGImageFormat().writeImageToStream (image, *stream))
        return "cannot write " + target.getFullPathName();

    printLine ("screenshot file=" + quoted (target.getFullPathName()) + " width=" + juce::String (pixels.width)
               + " height=" + juce::String (pixels.height));
    return {};
}

void EditorScreenshot::close()
{
    // The window lets go of the editor first; the editor then tells the processor it is gone.
    if (window != nullptr)
        window->clearContentComponent();
    editor.reset();
    window.reset();
}
} // namespace host
