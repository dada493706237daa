#include "VirtualPointer.h"

#include <X11/Xlib.h>

namespace
{
Display* xDisplay (void* display)
{
    return static_cast<Display*> (display);
}

// Xlib's default answer to an error is to end the process; a request about a window that the
// framework has not yet sent to the server fails instead. The handler is Xlib's one for the whole
// process, so it is swapped only around this connection's own requests, which run on the one
// thread that also runs the framework's.
class ErrorTrap
{
public:
    explicit ErrorTrap (Display* d)
        : dpy (d), previous (XSetErrorHandler (&ErrorTrap::handle))
    {
        failed = false;
    }

    ~ErrorTrap()
    {
        XSetErrorHandler (previous);
    }

    // Waits until the server has answered every request so far; true if one of them failed.
    bool anyFailed()
    {
        XSync (dpy, False);
        return failed;
    }

private:
    static int handle (Display*, XErrorEvent*)
    {
        failed = true;
        return 0;
    }

    static inline bool failed = false;
    Display* dpy;
    XErrorHandler previous;
};
} // namespace

VirtualPointer::VirtualPointer (const std::string& displayName)
    : display (XOpenDisplay (displayName.c_str()))
{
}

VirtualPointer::~VirtualPointer()
{
    if (display != nullptr)
        XCloseDisplay (xDisplay (display));
}

bool VirtualPointer::isViewable (unsigned long window)
{
    auto* dpy = xDisplay (display);
    ErrorTrap trap (dpy);
    XWindowAttributes attributes {};
    const auto answered = XGetWindowAttributes (dpy, window, &attributes) != 0;
    return ! trap.anyFailed() && answered && attributes.map_state == IsViewable;
}

bool VirtualPointer::moveTo (unsigned long window, int x, int y)
{
    auto* dpy = xDisplay (display);
    ErrorTrap trap (dpy);
    XWarpPointer (dpy, None, window, 0, 0, 0, 0, x, y);
    return ! trap.anyFailed();
}

bool VirtualPointer::pressLeftButton (unsigned long window, int x, int y)
{
    return sendButtonEvent (true, window, x, y);
}

bool VirtualPointer::releaseLeftButton (unsigned long window, int x, int y)
{
    return sendButtonEvent (false, window, x, y);
}

bool VirtualPointer::sendButtonEvent (bool press, unsigned long window, int x, int y)
{
    auto* dpy = xDisplay (display);
    ErrorTrap trap (dpy);
    const auto root = DefaultRootWindow (dpy);
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates (dpy, window, root, x, y, &rootX, &rootY, &child);

    XEvent event {};
    auto& button = event.xbutton;
    button.type = press ? ButtonPress : ButtonRelease;
    button.display = dpy;
    button.window = window;
    button.root = root;
    button.subwindow = None;
    button.time = CurrentTime;
    button.x = x;
    button.y = y;
    button.x_root = rootX;
    button.y_root = rootY;
    // The state a server gives is the one from before the event: the button is down at its
    // release.
    button.state = press ? 0 : Button1Mask;
    button.button = Button1;
    button.same_screen = True;

    XSendEvent (dpy, window, False, press ? ButtonPressMask : ButtonReleaseMask, &event);
    return ! trap.anyFailed();
}
