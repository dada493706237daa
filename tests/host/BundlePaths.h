#pragma once

#include <filesystem>
#include <string>

#if ! defined(FARROW_SEND_BINARY_DIR) || ! defined(FARROW_RETURN_BINARY_DIR)
 #error "FARROW_SEND_BINARY_DIR and FARROW_RETURN_BINARY_DIR must name the bundles' binary folders"
#endif

// The .vst3 bundles as the build leaves them. The build names the folder of each module's shared
// library, Contents/<architecture>-linux inside the bundle; the bundle is two levels up.
namespace bundles
{
inline std::string fromBinaryDir (const char* binaryDir)
{
    return std::filesystem::path (binaryDir).parent_path().parent_path().string();
}

inline std::string send() { return fromBinaryDir (FARROW_SEND_BINARY_DIR); }
inline std::string receive() { return fromBinaryDir (FARROW_RETURN_BINARY_DIR); }
} // namespace bundles
