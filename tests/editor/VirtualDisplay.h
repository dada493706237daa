#pragma once

#include <memory>
#include <string>

class ChildProcess;

// An X server of the test process's own (Xvfb), for a window that must really be on a screen:
// a popup menu, a click. It takes a display number from 1000 up, clear of :0 (which a test
// without a display of its own reaches for) and of the numbers that the other tests' servers
// take, and DISPLAY names it, so the framework finds it when it first opens its display.
//
// The process also answers X errors as a host does, by going on: a plug-in's framework leaves
// that to its host, and Xlib's own answer is to end the process. Without a window manager the
// framework's requests about window-manager properties fail, harmlessly.
class VirtualDisplay
{
public:
    // The display of this process, started on the first call. It runs until the process ends:
    // the framework keeps its connection until its own shutdown after the last test, and would
    // end the process if the server went away first. Call it before anything opens a window.
    static const VirtualDisplay& forThisProcess();

    ~VirtualDisplay();

    // Empty once the server runs, otherwise why it does not.
    const std::string& error() const noexcept { return failure; }

    // ":1234", as DISPLAY has it.
    const std::string& name() const noexcept { return displayName; }

private:
    VirtualDisplay();

    // Starts a server on one display number; false when that number is taken or the server
    // could not start (then failure says why).
    bool startOn (int number);

    std::unique_ptr<ChildProcess> server;
    std::string displayName;
    std::string failure;
};
