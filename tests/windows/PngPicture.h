#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG file read back for judging what it shows.
namespace picture
{
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0x00RRGGBB, row by row
    std::string error;         // empty when the file was read
};

Pixels readPng (const std::string& path);

// How much of a picture is not its most common colour (0 for a blank one), and how many
// colours it has: drawn text and controls give many of each.
struct Content
{
    double drawnFraction = 0.0;
    size_t colours = 0;
};

Content contentOf (const Pixels& pixels);
} // namespace picture
