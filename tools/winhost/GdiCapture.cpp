#include <windows.h>

#include "X11Capture.h"

// The Windows side of the editor picture (declared with the X11 one that tools/host uses):
// what the screen shows in the window's area, the plug-in's own child window included, read
// back through GDI.
namespace host
{
std::string captureWindowArea (unsigned long window, int x, int y, int width, int height, CapturedPixels& out)
{
    out = {};
    if (width <= 0 || height <= 0)
        return "the area to capture is empty";

    const auto hwnd = reinterpret_cast<HWND> (static_cast<uintptr_t> (window));
    POINT origin { x, y };
    if (! ClientToScreen (hwnd, &origin))
        return "cannot place the window on the screen";

    HDC screen = GetDC (nullptr);
    if (screen == nullptr)
        return "cannot open the screen's device context";
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, width, height);
    std::string error;
    if (memory == nullptr || bitmap == nullptr)
        error = "cannot create a bitmap to copy into";

    if (error.empty())
    {
        auto* previous = SelectObject (memory, bitmap);
        if (! BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT))
            error = "cannot copy the window's area from the screen";
        SelectObject (memory, previous);
    }

    if (error.empty())
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        out.argb.resize ((size_t) width * (size_t) height);
        if (GetDIBits (memory, bitmap, 0, (UINT) height, out.argb.data(), &info, DIB_RGB_COLORS) != height)
            error = "cannot read the copied pixels";
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);
    if (memory != nullptr)
        DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    if (! error.empty())
    {
        out = {};
        return error;
    }
    // 32-bit DIB pixels are 0x00RRGGBB; the picture is opaque.
    for (auto& pixel : out.argb)
        pixel |= 0xFF000000u;
    out.width = width;
    out.height = height;
    return {};
}
} // namespace host
