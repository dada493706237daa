/*
 * Shows the plug-in's editor in a window and, once a settle timer fires, captures the editor's
 * area from the X server, saves it as PNG and reports success through the callback. open creates
 * the editor and the window and starts the timer. timerCallback captures and saves, prints the
 * window lines when kept open, and closes otherwise. capture converts the editor's bounds into
 * physical pixels and copies the captured ARGB values into an image. close releases the window's
 * hold on the editor, then deletes the editor, then deletes the window.
 */
#include "EditorScreenshot.h"

#include "ConsoleOutput.h"
#include "PluginWindowLines.h"
#include "X11Capture.h"

#include <cmath>
#include <cstdlib>

namespace host
{
namespace
{
// Room between windows that stand side by side.
constexpr int windowSpacing = 20;

bool haveDisplay()
{
#if JUCE_LINUX
    // The picture is read back through Xlib, which follows DISPLAY alone. Without it the framework
    // would still try display :0 and open the window on whatever X server is there (another
    // test's virtual screen, or a developer's desktop), where the picture cannot be taken.
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
#endif
    // Even with DISPLAY set, a missing primary display means there is nowhere to open the window.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

EditorScreenshot::EditorScreenshot (juce::AudioProcessor& p, Plan screenshotPlan, std::function<void (bool)> onDone)
    : processor (p), plan (std::move (screenshotPlan)), done (std::move (onDone))
{
}

EditorScreenshot::~EditorScreenshot()
{
    stopTimer();
    close();
}

juce::String EditorScreenshot::open()
{
    if (! haveDisplay())
        return "no display to open the editor on (run under xvfb-run)";

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return "the plug-in has no editor";

    window = std::make_unique<juce::DocumentWindow> (processor.getName(), juce::Colours::black, 0, true);
    window->setUsingNativeTitleBar (true);
    // The window does not own the editor, because the editor's unique_ptr does; true makes the
    // window resize to fit it.
    window->setContentNonOwned (editor.get(), true);
    // Windows are spaced by this editor's width: a 400-pixel editor in slot 2 goes to x = 20 + 2 *
    // 420 = 860, y = 20.
    window->setTopLeftPosition (windowSpacing + plan.slot * (editor->getWidth() + windowSpacing), windowSpacing);
    window->setVisible (true);
    printLine ("editor open width=" + juce::String (editor->getWidth()) + " height=" + juce::String (editor->getHeight())
               + plan.lineTag);
    // At least 1 ms, so a settleMs of zero or below still fires the timer.
    startTimer (std::max (plan.settleMs, 1));
    return {};
}

void EditorScreenshot::timerCallback()
{
    // Stopping the timer makes the picture a single shot.
    stopTimer();
    juce::Image picture;
    auto error = capture (picture);
    if (error.isEmpty())
        error = save (picture);
    if (error.isNotEmpty())
        printError ("editor screenshot: " + error);
    // The lines are read only from a picture that was both captured and saved.
    if (plan.keepOpen && error.isEmpty())
        printLinesOf (picture, "picture");
    if (! plan.keepOpen)
        close();
    // The callback gets true only when the picture was both captured and saved.
    if (done)
        done (error.isEmpty());
}

void EditorScreenshot::printWindowLines (const juce::String& when)
{
    // Does nothing once the window is closed or was never opened.
    if (window == nullptr)
        return;
    juce::Image picture;
    if (const auto error = capture (picture); error.isNotEmpty())
    {
        printError ("editor screenshot: " + error);
        return;
    }
    printLinesOf (picture, when);
}

void EditorScreenshot::printLinesOf (const juce::Image& picture, const juce::String& when)
{
    const auto status = readTextLine (picture, pluginWindow::statusLine, pluginWindow::statusStyle);
    const auto counters = readTextLine (picture, pluginWindow::counterLine, pluginWindow::counterStyle);
    // read=1 only when both lines were recognised; otherwise the missing texts print as "".
    const bool read = status.has_value() && counters.has_value();
    printLine ("window when=" + when + " read=" + juce::String (read ? 1 : 0)
               + " status=" + quoted (status.value_or ("")) + " counters=" + quoted (counters.value_or (""))
               + plan.lineTag);
}

juce::String EditorScreenshot::capture (juce::Image& picture)
{
    auto* peer = window->getPeer();
    if (peer == nullptr)
        return "the window has no native window";

    // The editor's area inside the native window, in the screen's own pixels.
    const auto area = peer->getComponent().getLocalArea (editor.get(), editor->getLocalBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor->getScreenBounds());
    // At a scale of 2.0, an area of (0, 0, 400, 300) becomes (0, 0, 800, 600) physical pixels.
    const double scale = display != nullptr ? display->scale : 1.0;
    const auto physical = (area.toDouble() * scale).toNearestInt();

    CapturedPixels pixels;
    const auto error = captureWindowArea ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                          physical.getX(), physical.getY(), physical.getWidth(),
                                          physical.getHeight(), pixels);
    if (! error.empty())
        return juce::String (error);

    picture = juce::Image (juce::Image::ARGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            bitmap.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) y * (size_t) pixels.width + (size_t) x]));
    return {};
}

juce::String EditorScreenshot::save (const juce::Image& picture)
{
    // The old file is deleted so that an earlier file of the same name is replaced rather than
    // written into.
    plan.target.deleteFile();
    auto stream = plan.target.createOutputStream();
    if (stream == nullptr || ! juce::PNGImageFormat().writeImageToStream (picture, *stream))
        return "cannot write " + plan.target.getFullPathName();

    printLine ("screenshot file=" + quoted (plan.target.getFullPathName()) + " width=" + juce::String (picture.getWidth())
               + " height=" + juce::String (picture.getHeight()) + plan.lineTag);
    return {};
}

void EditorScreenshot::close()
{
    // The window lets go of the editor first; the editor then tells the processor it is gone.
    if (window != nullptr)
        window->clearContentComponent();
    // The editor is deleted while the window still exists, and the window goes last.
    editor.reset();
    window.reset();
}
} // namespace host
