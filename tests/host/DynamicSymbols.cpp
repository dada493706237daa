/*
 * Reads a whole file into memory and lists the names that its 64-bit ELF dynamic symbol table
 * defines. After checking the magic bytes, the class and the section header size, it walks the
 * section headers to the first SHT_DYNSYM section and takes the string table that section links
 * to. It then collects the exported symbols' names, sorted. Every read goes through readAt, which
 * bounds-checks against the file, and any failure returns an empty list with error set.
 */
#include "DynamicSymbols.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace elf
{
namespace
{
using Bytes = std::vector<char>;

// A copy of the T at offset, when the file holds all of it.
template <typename T>
bool readAt (const Bytes& file, uint64_t offset, T& out)
{
    // Tests offset first so the subtraction cannot wrap, and never adds offset and size, which
    // could overflow.
    if (offset > file.size() || file.size() - offset < sizeof (T))
        return false;
    std::memcpy (&out, file.data() + offset, sizeof (T));
    return true;
}

bool isExported (const Elf64_Sym& symbol)
{
    const auto binding = ELF64_ST_BIND (symbol.st_info);
    // SHN_UNDEF marks a symbol the library imports rather than defines.
    return symbol.st_shndx != SHN_UNDEF
        && (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE);
}

DynamicSymbols failure (const std::string& why)
{
    DynamicSymbols result;
    result.error = why;
    return result;
}
} // namespace

DynamicSymbols definedDynamicSymbols (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return failure ("cannot open " + path);
    const Bytes file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    Elf64_Ehdr header {};
    if (! readAt (file, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0)
        return failure ("not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
        return failure ("not a 64-bit ELF file");

    for (uint16_t i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr table {};
        if (! readAt (file, header.e_shoff + uint64_t { i } * sizeof (Elf64_Shdr), table))
            return failure ("section header " + std::to_string (i) + " lies outside the file");
        if (table.sh_type != SHT_DYNSYM)
            continue;

        Elf64_Shdr strings {};
        if (! readAt (file, header.e_shoff + uint64_t { table.sh_link } * sizeof (Elf64_Shdr), strings)
            || strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size)
            return failure ("the dynamic string table lies outside the file");

        DynamicSymbols result;
        // Starts at the second entry, as entry 0 of an ELF symbol table is the reserved null
        // symbol; a trailing partial entry is skipped.
        for (uint64_t at = sizeof (Elf64_Sym); at + sizeof (Elf64_Sym) <= table.sh_size; at += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol {};
            if (! readAt (file, table.sh_offset + at, symbol) || symbol.st_name >= strings.sh_size)
                return failure ("a dynamic symbol lies outside the file");
            if (! isExported (symbol))
                continue;
            const char* name = file.data() + strings.sh_offset + symbol.st_name;
            // strnlen stops at the string table's end, so a name without a terminator is cut
            // there.
            result.defined.emplace_back (name, strnlen (name, strings.sh_size - symbol.st_name));
        }
        std::sort (result.defined.begin(), result.defined.end());
        return result;
    }
    return failure ("no dynamic symbol table");
}
} // namespace elf
