/*
 * Reads PNG files through libpng's simplified API into packed RGB pixels, and measures how much of
 * a picture differs from its most common colour; a read failure leaves the pixels empty and the
 * error set.
 */
#include "PngPicture.h"

#include <png.h>

#include <algorithm>
#include <unordered_map>

namespace picture
{
Pixels readPng (const std::string& path)
{
    Pixels out;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_file (&image, path.c_str()))
    {
        out.error = "cannot read " + path + ": " + image.message;
        return out;
    }
    // Requesting RGB makes libpng deliver three bytes per pixel whatever the file holds, which the
    // packing loop below relies on.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes (PNG_IMAGE_SIZE (image));
    // A row stride of 0 means tightly packed rows, which matches the buffer sized by
    // PNG_IMAGE_SIZE.
    if (! png_image_finish_read (&image, nullptr, bytes.data(), 0, nullptr))
    {
        out.error = "cannot decode " + path + ": " + image.message;
        return out;
    }
    out.width = static_cast<int> (image.width);
    out.height = static_cast<int> (image.height);
    out.rgb.reserve (bytes.size() / 3);
    // i + 2 < size stops before any trailing partial pixel; each byte triple becomes 0x00RRGGBB.
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        out.rgb.push_back ((uint32_t (bytes[i]) << 16) | (uint32_t (bytes[i + 1]) << 8) | bytes[i + 2]);
    return out;
}

Content contentOf (const Pixels& pixels)
{
    Content content;
    if (pixels.rgb.empty())
        return content;
    std::unordered_map<uint32_t, size_t> counts;
    for (auto p : pixels.rgb)
        ++counts[p];
    size_t mostCommon = 0;
    for (const auto& entry : counts)
        mostCommon = std::max (mostCommon, entry.second);
    content.colours = counts.size();
    // E.g. 100 pixels whose commonest colour covers 90 give 0.1; a picture of one colour gives 0.
    content.drawnFraction = 1.0 - static_cast<double> (mostCommon) / static_cast<double> (pixels.rgb.size());
    return content;
}
} // namespace picture
