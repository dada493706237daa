#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads back what the X server shows in a window's area: the window and everything drawn into
// it, including the child window in which a plug-in draws its own editor. Kept apart from the
// framework's headers, whose names clash with Xlib's.
namespace host
{
struct CapturedPixels
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // row by row, 0xAARRGGBB, alpha always 0xFF
};

// The area is in the window's own pixels, from its top-left corner. Returns an empty text on
// success, otherwise what went wrong.
std::string captureWindowArea (unsigned long window, int x, int y, int width, int height, CapturedPixels& out);
} // namespace host
