#pragma once

#include <string>

// The mouse of the virtual display, driven as a user drives one. A move warps the server's own
// pointer, so the server tells the window below it as it does for a real mouse; the left
// button's press and release reach a window as events sent through the server (pressing a
// button on the server itself would take the XTest extension, which the project does not
// install). Works on a connection of its own; a window is named by its X id (the framework's
// native handle) and a point by its pixel within that window. Each call returns once the server
// has handled it, false if the server refused it (no such window).
class VirtualPointer
{
public:
    explicit VirtualPointer (const std::string& displayName);
    ~VirtualPointer();

    VirtualPointer (const VirtualPointer&) = delete;
    VirtualPointer& operator= (const VirtualPointer&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    // Whether the server shows the window (it has mapped it): only then does a click reach it
    // as it reaches a user's window.
    bool isViewable (unsigned long window);

    bool moveTo (unsigned long window, int x, int y);
    bool pressLeftButton (unsigned long window, int x, int y);
    bool releaseLeftButton (unsigned long window, int x, int y);

private:
    bool sendButtonEvent (bool press, unsigned long window, int x, int y);

    // The Xlib display, kept out of this header so that Xlib's macros never meet the
    // framework's names.
    void* display = nullptr;
};
