#pragma once

#include <string>
#include <vector>

// The names that a 64-bit ELF shared library offers to the dynamic linker: the symbols of its
// dynamic symbol table that it defines itself with global, weak or unique binding (what
// `nm -D --defined-only` lists), read from the file without loading it.
namespace elf
{
struct DynamicSymbols
{
    std::vector<std::string> defined; // sorted
    std::string error;                // empty when the file was read
};

DynamicSymbols definedDynamicSymbols (const std::string& path);
} // namespace elf
