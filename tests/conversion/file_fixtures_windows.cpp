// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "file_fixtures.h"

#include <cstring>
#include <random>
#include <stdexcept>
#include <windows.h>
#include <winioctl.h>

namespace file_fixtures {

namespace {

    // Gives the number and, where the system has one, its message, as in "error 5: Access is
    // denied." Call it before any other system call that could replace the error.
    std::string lastError()
    {
        // Read first, because FormatMessageA may set an error of its own.
        const DWORD error = ::GetLastError();
        // The system allocates the text and stores its address here, hence the cast below and the
        // LocalFree. It stays null where no message exists, and the number alone is returned.
        char *message = nullptr;
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<char *>(&message), 0, nullptr);
        std::string text = "error " + std::to_string(error);
        if (message != nullptr) {
            text += ": " + std::string(message);
            ::LocalFree(message);
            // System messages end in a line break, which would split the skip message.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
        }
        return text;
    }

    // The \\?\ form of a path, which every call below takes whatever its length.
    std::wstring longForm(const fs::path &path)
    {
        // Made absolute first, because the system does not resolve relative paths behind the
        // prefix. C:\t\a becomes \\?\C:\t\a, and \\server\share becomes \\?\UNC\server\share.
        const std::wstring absolute = fs::absolute(path).wstring();
        // Tested before the network form, since these prefixes begin with two backslashes as well.
        if (absolute.starts_with(L"\\\\?\\") || absolute.starts_with(L"\\\\.\\"))
            return absolute;
        if (absolute.starts_with(L"\\\\"))
            return L"\\\\?\\UNC\\" + absolute.substr(2);
        return L"\\\\?\\" + absolute;
    }

    // wchar_t has 16 bits on Windows, so units are copied one by one and lone surrogates survive.
    std::u16string units(std::wstring_view text) { return { text.begin(), text.end() }; }

    struct Entry
    {
        std::wstring name;
        DWORD attributes;
        // Meaningful only where attributes has FILE_ATTRIBUTE_REPARSE_POINT.
        DWORD reparseTag;
    };

    // Returns a finished list with the search closed, so callers can delete or recurse without
    // disturbing it. A directory that cannot be searched gives an empty list, just like an empty
    // one.
    std::vector<Entry> entriesOf(const std::wstring &directory)
    {
        std::vector<Entry> entries;
        WIN32_FIND_DATAW found {};
        const HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return entries;
        do {
            const std::wstring name = found.cFileName;
            // Kept out because the callers recurse, and these two would lead back to the same
            // directory or its parent.
            if (name != L"." && name != L"..")
                entries.push_back({ name, found.dwFileAttributes, found.dwReserved0 });
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return entries;
    }

    // Expects the long form; the paths built for the entries inherit its prefix, so depth does not
    // matter.
    void removeTree(const std::wstring &directory)
    {
        for (const Entry &entry : entriesOf(directory)) {
            // The attributes are reset because a read-only file cannot be deleted. The decisions
            // below use those saved in the entry, which the reset does not change.
            const std::wstring path = directory + L'\\' + entry.name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool isDirectory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool isLink = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // A link or junction to a directory is not entered, or the contents of its target
            // would be deleted.
            if (isDirectory && !isLink)
                removeTree(path);
            // A directory link still needs RemoveDirectoryW, which removes the link itself;
            // DeleteFileW refuses directories.
            if (isDirectory)
                ::RemoveDirectoryW(path.c_str());
            else
                ::DeleteFileW(path.c_str());
        }
        ::RemoveDirectoryW(directory.c_str());
    }

    // The prefix carries the way from the top, joined by slashes: the file b in directory a is
    // recorded as a/b.
    void addEntries(const std::wstring &directory, const std::u16string &prefix,
        std::map<std::u16string, std::string> &entries)
    {
        for (const Entry &entry : entriesOf(directory)) {
            const std::u16string name = prefix + units(entry.name);
            const std::wstring path = directory + L'\\' + entry.name;
            // Tested before the directory flag, because junctions and directory links carry both
            // and would otherwise be walked into.
            if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                entries[name] = entry.reparseTag == IO_REPARSE_TAG_MOUNT_POINT
                    ? "junction"
                    : "link, reparse tag " + std::to_string(entry.reparseTag);
            else if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                entries[name] = "directory";
                addEntries(path, name + u"/", entries);
            } else
                entries[name] = "file " + readBytes(fs::path(path));
        }
    }

    // The layout of a mount point's reparse data, as FSCTL_SET_REPARSE_POINT takes it.
    struct MountPointReparseBuffer
    {
        DWORD reparseTag;
        // Counts the bytes after the reserved field, so the first eight bytes of the structure are
        // not in it.
        WORD reparseDataLength;
        WORD reserved;
        // This and the next three fields are in bytes, not in wchar_t units; the offsets count
        // from the start of pathBuffer.
        WORD substituteNameOffset;
        WORD substituteNameLength;
        WORD printNameOffset;
        WORD printNameLength;
        wchar_t pathBuffer[1024];
    };

} // namespace

bool namesAreUtf16Units() { return true; }

fs::path pathOf(std::u16string_view text)
{
    // Taken over unit by unit, so unlike its POSIX counterpart this does not throw on a lone
    // surrogate.
    return fs::path(std::wstring(text.begin(), text.end()));
}

std::u16string textOf(const fs::path &path) { return units(path.wstring()); }

TemporaryDirectory::~TemporaryDirectory() { removeTree(longForm(m_path)); }

std::map<std::u16string, std::string> snapshot(const fs::path &dir)
{
    std::map<std::u16string, std::string> entries;
    addEntries(longForm(dir), u"", entries);
    return entries;
}

std::string probeName(const fs::path &dir, std::u16string_view name)
{
    // The name is added after the directory has its long form. Passed through fs::absolute it
    // could be rewritten, for instance by losing a trailing dot or turning NUL into the device.
    const std::wstring path = longForm(dir) + L'\\' + std::wstring(name.begin(), name.end());
    // CREATE_NEW fails rather than touch an existing file, and the delete-on-close flag lets
    // CloseHandle remove the probe.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "this file system cannot hold that name (" + lastError()
            + "); NTFS takes any UTF-16 unit but NUL, Wine keeps names as UTF-8";
    ::CloseHandle(file);
    return {};
}

std::string createDirectory(const fs::path &path)
{
    return ::CreateDirectoryW(longForm(path).c_str(), nullptr) ? std::string() : lastError();
}

std::string createSymlink(const fs::path &link, const fs::path &target)
{
    // Windows lets a process without the symbolic link privilege create one only in developer
    // mode, and only when it asks with this flag.
    constexpr DWORD allowUnprivileged = 0x2;
    // Systems that do not know the flag refuse it, so a second try goes without; lastError then
    // describes that second try. The directory flag is not passed, so the link is of the file
    // kind.
    if (!::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), allowUnprivileged)
        && !::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), 0))
        return "cannot create a symbolic link here (needs the privilege or developer mode): "
            + lastError();
    // The attributes are those of the link itself, not of its target, so a missing entry and an
    // ordinary file are both noticed.
    const DWORD attributes = ::GetFileAttributesW(longForm(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return "CreateSymbolicLinkW reported success but made no symbolic link";
    return {};
}

// A junction is a directory carrying mount point data, so an empty directory is created first and
// the data attached to it; where opening it or attaching the data fails, the directory is removed
// again.
std::string createJunction(const fs::path &link, const fs::path &target)
{
    if (!::CreateDirectoryW(longForm(link).c_str(), nullptr))
        return lastError();
    // Opening a directory takes FILE_FLAG_BACKUP_SEMANTICS; the other flag makes the handle refer
    // to the reparse point rather than to what it leads to.
    const HANDLE directory = ::CreateFileW(longForm(link).c_str(), GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        // Kept before the clean-up, which may replace the last error.
        const std::string error = lastError();
        ::RemoveDirectoryW(longForm(link).c_str());
        return error;
    }
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    MountPointReparseBuffer buffer {};
    buffer.reparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    const auto substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const auto printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    buffer.substituteNameOffset = 0;
    buffer.substituteNameLength = substituteBytes;
    // For the target C:\t the substitute name has 8 units, 16 bytes, and the print name 4 units, 8
    // bytes. With the terminator between them the print name starts at byte 18.
    buffer.printNameOffset = static_cast<WORD>(substituteBytes + sizeof(wchar_t));
    buffer.printNameLength = printBytes;
    std::memcpy(buffer.pathBuffer, substitute.c_str(), substituteBytes);
    // Here the offset counts units: 8 + 1 is the same place as byte 18. Neither copy includes a
    // terminator; the zeroed buffer supplies both.
    std::memcpy(buffer.pathBuffer + substitute.size() + 1, print.c_str(), printBytes);
    // In the same example 8 bytes of offsets and lengths, 16 and 8 of names and 4 of terminators
    // make 36; the call then passes 44, with the eight bytes in front.
    buffer.reparseDataLength =
        static_cast<WORD>(4 * sizeof(WORD) + substituteBytes + printBytes + 2 * sizeof(wchar_t));
    DWORD returned = 0;
    const bool set = ::DeviceIoControl(directory, FSCTL_SET_REPARSE_POINT, &buffer,
        static_cast<DWORD>(buffer.reparseDataLength + 8), nullptr, 0, &returned, nullptr);
    // Taken before CloseHandle can change the last error.
    const std::string error = set ? std::string() : lastError();
    ::CloseHandle(directory);
    const DWORD attributes = ::GetFileAttributesW(longForm(link).c_str());
    if (set
        && (attributes == INVALID_FILE_ATTRIBUTES
            || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0))
        return "FSCTL_SET_REPARSE_POINT reported success but made no junction";
    if (!set) {
        ::RemoveDirectoryW(longForm(link).c_str());
        return "cannot create a junction here: " + error;
    }
    return {};
}

std::string createFifo(const fs::path &)
{
    return "Windows has no FIFOs among its files; its pipes live in the device namespace "
           "(see the named-pipe row)";
}

std::string createSparseFile(const fs::path &path, std::string_view start, std::uint64_t size)
{
    // An existing file is an error here and is not overwritten.
    const HANDLE file = ::CreateFileW(longForm(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    DWORD returned = 0;
    DWORD written = 0;
    LARGE_INTEGER end {};
    end.QuadPart = static_cast<LONGLONG>(size);
    std::string error;
    // The file is marked sparse before it grows, so that the gap takes no space on the volume.
    // SetEndOfFile cuts or extends at the file pointer, hence the seek to size first.
    if (!::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr))
        error = "this volume has no sparse files: " + lastError();
    else if (!::WriteFile(file, start.data(), static_cast<DWORD>(start.size()), &written, nullptr)
        || !::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file))
        error = "this volume cannot hold a sparse file of that size: " + lastError();
    ::CloseHandle(file);
    return error;
}

std::string mountSmallFileSystem(const fs::path &)
{
    return "a small volume of its own needs a virtual disk, which only an administrator can "
           "attach";
}

// Nothing to undo, as the mount above does not happen on this platform.
void unmountSmallFileSystem(const fs::path &) { }

std::vector<DevicePath> devicePaths()
{
    std::random_device random;
    const std::u16string pipe = u"\\\\.\\pipe\\utf8-files-" + units(std::to_wstring(random()));
    const auto fixed = [](std::u16string path) {
        return [path](const fs::path &) { return path; };
    };
    return {
        { "nul", fixed(u"NUL") },
        { "nul-lower-case", fixed(u"nul") },
        { "con", fixed(u"CON") },
        { "conin", fixed(u"CONIN$") },
        { "com1", fixed(u"COM1") },
        { "nul-device-path", fixed(u"\\\\.\\NUL") },
        // Outside the device namespace, by the object manager's other names.
        { "null-device-through-global-root", fixed(u"\\\\?\\GLOBALROOT\\Device\\Null") },
        { "nul-through-global-alias", fixed(u"\\\\?\\Global\\NUL") },
        { "console-through-global-root", fixed(u"\\\\?\\GLOBALROOT\\DosDevices\\CONIN$") },
        { "nul-in-directory", [](const fs::path &dir) { return textOf(dir) + u"\\NUL"; } },
        { "named-pipe", fixed(pipe),
            [pipe] {
                const std::wstring name(pipe.begin(), pipe.end());
                const HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                    PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
                if (server == INVALID_HANDLE_VALUE)
                    throw std::runtime_error("CreateNamedPipeW: " + lastError());
                return std::shared_ptr<void>(server, [](HANDLE handle) { ::CloseHandle(handle); });
            } },
    };
}

std::vector<std::u16string> reservedNames()
{
    // The spellings vary case, extension, a space before the dot and superscript digits, since the
    // system may still see the device: nul.txt can mean NUL, and COM with a superscript one COM1.
    return { u"NUL", u"nul", u"nul.txt", u"CON", u"PRN", u"AUX", u"Aux .log", u"COM1", u"com9.dat",
        u"COM\u00B9", u"LPT1", u"lpt\u00B3.txt", u"CONIN$", u"CONOUT$" };
}

} // namespace file_fixtures
