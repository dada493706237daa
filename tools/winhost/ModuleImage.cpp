/*
 * Prints a description of a plug-in module on Windows, line by line. It covers the module file,
 * its exported names, the answers of its InitDll and ExitDll entry points, the version strings of
 * each translation, and the fixed version numbers. describeModuleImage loads the binary to walk
 * its PE export table and call the entries, then unloads it. It reads the version resource from
 * the file on disk afterwards. versionKeys fixes which strings are looked up and the order they
 * are printed in.
 */
#include <windows.h>

#include "ModuleImage.h"

#include "ConsoleOutput.h"
#include "ModuleFactory.h"

namespace winhost
{
// Reads the export table of a module the loader has mapped, where header offsets are relative to
// the base address. Only named exports are listed, in the table's order. Without the DOS or NT
// signature, or without an export directory, the list is empty.
std::vector<juce::String> exportedNames (void* module)
{
    std::vector<juce::String> names;
    const auto* base = static_cast<const unsigned char*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return names;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return names;
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0 || directory.Size == 0)
        return names;

    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*> (base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back (reinterpret_cast<const char*> (base + nameOffsets[i]));
    return names;
}

const juce::StringArray& versionKeys()
{
    static const juce::StringArray keys { "CompanyName", "FileDescription", "FileVersion", "InternalName",
                                          "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion" };
    return keys;
}

namespace
{
// The module file's whole version resource; empty when it has none.
juce::HeapBlock<unsigned char> versionResource (const juce::File& moduleFile)
{
    const auto path = moduleFile.getFullPathName().toWideCharPointer();
    DWORD ignored = 0;
    // A size of 0 means no version resource or an unreadable file; both give an empty block.
    const DWORD size = GetFileVersionInfoSizeW (path, &ignored);
    if (size == 0)
        return {};
    juce::HeapBlock<unsigned char> data (size, true);
    if (! GetFileVersionInfoW (path, 0, size, data.getData()))
        return {};
    return data;
}

// A version as two 32-bit halves hold it, most significant part first.
juce::String fourParts (DWORD high, DWORD low)
{
    return juce::String ((int) HIWORD (high)) + "." + juce::String ((int) LOWORD (high)) + "."
         + juce::String ((int) HIWORD (low)) + "." + juce::String ((int) LOWORD (low));
}

juce::String fileTypeName (DWORD type)
{
    switch (type)
    {
        case VFT_APP: return "app";
        case VFT_DLL: return "dll";
        case VFT_UNKNOWN: return "unknown";
        // Types without a name are printed as their decimal value.
        default: return juce::String ((int) type);
    }
}
} // namespace

std::optional<FixedVersion> fixedVersion (const juce::File& moduleFile)
{
    const auto data = versionResource (moduleFile);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT bytes = 0;
    // The root query yields the fixed-size block. Its size and signature are checked before any
    // field is read.
    if (data == nullptr || ! VerQueryValueW (data.getData(), L"\\", reinterpret_cast<void**> (&info), &bytes)
        || info == nullptr || bytes < sizeof (VS_FIXEDFILEINFO) || info->dwSignature != VS_FFI_SIGNATURE)
        return std::nullopt;
    return FixedVersion { fourParts (info->dwFileVersionMS, info->dwFileVersionLS),
                          fourParts (info->dwProductVersionMS, info->dwProductVersionLS),
                          fileTypeName (info->dwFileType) };
}

std::vector<VersionStrings> versionStrings (const juce::File& moduleFile)
{
    std::vector<VersionStrings> blocks;
    const auto data = versionResource (moduleFile);
    if (data == nullptr)
        return blocks;

    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT bytes = 0;
    // The translation table is a run of language and code-page pairs, and each pair names one
    // StringFileInfo block.
    if (! VerQueryValueW (data.getData(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &bytes))
        return blocks;

    for (UINT i = 0; i < bytes / sizeof (Translation); ++i)
    {
        VersionStrings block;
        // Example: language 0x409 and code page 0x4B0 give "040904B0"; each half is padded to four
        // upper-case hex digits.
        block.block = juce::String::toHexString ((int) translations[i].language).paddedLeft ('0', 4).toUpperCase()
                    + juce::String::toHexString ((int) translations[i].codePage).paddedLeft ('0', 4).toUpperCase();
        for (const auto& key : versionKeys())
        {
            const auto query = "\\StringFileInfo\\" + block.block + "\\" + key;
            wchar_t* value = nullptr;
            UINT length = 0;
            // Keys a block lacks are left out of values, not stored empty.
            if (VerQueryValueW (data.getData(), query.toWideCharPointer(), reinterpret_cast<void**> (&value), &length)
                && value != nullptr)
                block.values.set (key, juce::String (value));
        }
        blocks.push_back (block);
    }
    return blocks;
}

bool describeModuleImage (const juce::File& bundle)
{
    // findModuleBinary gives a default File when the bundle holds no binary.
    const auto binary = host::findModuleBinary (bundle);
    if (binary == juce::File())
    {
        host::printError ("no module binary under " + bundle.getChildFile ("Contents").getFullPathName());
        return false;
    }

    const HMODULE module = LoadLibraryW (binary.getFullPathName().toWideCharPointer());
    if (module == nullptr)
    {
        host::printError ("cannot load " + binary.getFullPathName() + " (error " + juce::String ((int) GetLastError()) + ")");
        return false;
    }
    host::printLine ("module file=" + host::quoted (binary.getFullPathName()));

    // Export names live in the mapped image, so they are read before FreeLibrary.
    for (const auto& name : exportedNames (module))
        host::printLine ("export name=" + name);

    // A host enters the module before anything else and leaves it last; both answer true.
    using Entry = bool (*)();
    auto* initDll = reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    auto* exitDll = reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    // The entries are called only when both exist, InitDll first and ExitDll right after.
    if (initDll != nullptr && exitDll != nullptr)
    {
        const bool entered = initDll();
        const bool left = exitDll();
        host::printLine ("entry InitDll=" + juce::String ((int) entered) + " ExitDll=" + juce::String ((int) left));
    }
    FreeLibrary (module);

    const auto blocks = versionStrings (binary);
    if (blocks.empty())
        host::printLine ("version none");
    for (const auto& block : blocks)
    {
        juce::String line ("version block=" + block.block);
        for (const auto& key : versionKeys())
            if (block.values.containsKey (key))
                line << " " << key << "=" << host::quoted (block.values[key]);
        host::printLine (line);
    }

    if (const auto fixed = fixedVersion (binary))
        host::printLine ("fixedversion fileVersion=" + fixed->fileVersion + " productVersion=" + fixed->productVersion
                         + " fileType=" + fixed->fileType);
    else
        host::printLine ("fixedversion none");
    // Missing version information shows up as "none" lines. Only a missing or unloadable binary
    // returns false.
    return true;
}
} // namespace winhost
