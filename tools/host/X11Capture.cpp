/*
 * Copies a window's on-screen area from the X root window into opaque 8-bit-per-channel ARGB.
 * captureWindowArea opens its own display connection and installs a handler that only records the
 * error code. It checks each step in turn, keeping the first failure as its answer, clips the area
 * to the screen, reads it with XGetImage and converts each pixel through the image's colour masks.
 * Once the display is open, the old handler is restored and the display closed before returning.
 */
#include "X11Capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace host
{
namespace
{
// recordXError sets this and it is cleared before the requests. Each XSync lets pending errors
// reach it before it is read.
int lastXError = 0;

int recordXError (Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

// Where a colour channel sits in a pixel, from the visual's mask.
struct Channel
{
    // Example: a mask of 0xF800 gives shift 11 and max 0x1F. A zero mask leaves both at 0, and
    // that channel reads as 0.
    explicit Channel (unsigned long mask)
    {
        if (mask == 0)
            return;
        while ((mask & 1ul) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }

    uint32_t eightBits (unsigned long pixel) const
    {
        if (max == 0)
            return 0;
        // Scales the field to 0..255. With max 31, a field of 31 gives 255 and 16 gives 131.
        return (uint32_t) (((pixel >> shift) & max) * 255ul / max);
    }

    int shift = 0;
    unsigned long max = 0;
};
} // namespace

std::string captureWindowArea (unsigned long window, int x, int y, int width, int height, CapturedPixels& out)
{
    out = {};
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return "cannot open the X display (is DISPLAY set?)";

    // Xlib's error handler is one for the whole process; a failed request must not end it.
    lastXError = 0;
    auto* previousHandler = XSetErrorHandler (recordXError);
    std::string error;

    const Window root = DefaultRootWindow (display);
    XWindowAttributes rootAttributes {};
    XWindowAttributes attributes {};
    int rootX = 0, rootY = 0;
    Window child = 0;

    XSync (display, False);
    if (! XGetWindowAttributes (display, (Window) window, &attributes) || lastXError != 0)
        error = "the window to capture does not exist";
    else if (attributes.map_state != IsViewable)
        error = "the window to capture is not on screen";
    else if (! XGetWindowAttributes (display, root, &rootAttributes)
             || ! XTranslateCoordinates (display, (Window) window, root, x, y, &rootX, &rootY, &child))
        error = "cannot find the window's place on the screen";

    // Reading from the screen rather than from the window takes in the plug-in's child window
    // whatever its depth, exactly as a user would see it.
    const int left = std::max (rootX, 0);
    const int top = std::max (rootY, 0);
    // Example: a 200-pixel-wide area at rootX 1800 on a 1920-wide screen is clipped to 120
    // columns. The output has the clipped size, not width by height.
    const int right = std::min (rootX + width, rootAttributes.width);
    const int bottom = std::min (rootY + height, rootAttributes.height);
    // After an earlier failure rootAttributes stays zeroed, so these bounds are tested only when
    // no error is recorded yet.
    if (error.empty() && (right <= left || bottom <= top))
        error = "the window lies outside the screen";

    XImage* image = nullptr;
    if (error.empty())
    {
        // Errors for this request arrive through the handler, so XSync runs before lastXError is
        // checked.
        image = XGetImage (display, root, left, top, (unsigned) (right - left), (unsigned) (bottom - top),
                           AllPlanes, ZPixmap);
        XSync (display, False);
        if (image == nullptr || lastXError != 0)
            error = "the X server refused to read the screen";
    }

    if (error.empty())
    {
        const Channel red (image->red_mask), green (image->green_mask), blue (image->blue_mask);
        out.width = right - left;
        out.height = bottom - top;
        out.argb.resize ((size_t) out.width * (size_t) out.height);
        for (int row = 0; row < out.height; ++row)
            for (int column = 0; column < out.width; ++column)
            {
                const unsigned long pixel = XGetPixel (image, column, row);
                out.argb[(size_t) row * (size_t) out.width + (size_t) column] =
                    0xFF000000u | (red.eightBits (pixel) << 16) | (green.eightBits (pixel) << 8) | blue.eightBits (pixel);
            }
    }

    if (image != nullptr)
        XDestroyImage (image);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return error;
}
} // namespace host
