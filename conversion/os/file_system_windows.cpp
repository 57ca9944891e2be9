// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/os/file_system_windows.h"

#include "conversion/os/file_system.h"
#include "conversion/os/file_system_shared.h"
#include "conversion/os/windows_path.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include <windows.h>

// The Windows twin of file_system_posix.cpp, on the wide Win32 calls. What it relies on is
// Windows' behaviour, as documented for NTFS; Wine runs the tests but is not Windows, and where
// it differs this file says so:
// - A save writes a hidden temporary file in the target directory, opened with
//   FILE_FLAG_DELETE_ON_CLOSE, flushes it and then gives it its name with CreateHardLinkW, the
//   counterpart of linkat on POSIX: it never replaces anything that stands at the name.
//   Closing the handle takes the temporary name away and leaves the file under its new one;
//   the system closes the handles of a process that crashes or is killed, so no temporary
//   file outlives it. Where the volume has no hard links, the temporary file is renamed
//   instead, and one that a killed process left is removed by the next such save.
// - A path is a string of UTF-16 units as Windows names are, so lone surrogates pass as they
//   are; POSIX names are bytes, and there they are refused.
// - Devices are refused by the object that a path names (any spelling of a pipe, a mailslot
//   or a device, and for saves the reserved names such as NUL or COM1 in any directory), and
//   by the type of a handle that may only read attributes, where POSIX asks fstat.

// Paths are passed to the wide calls unit for unit.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace conversion::file_system {

namespace {

    std::atomic<bool> hardLinksAllowed = true;

    std::wstring wide(std::u16string_view text) { return { text.begin(), text.end() }; }
    std::u16string narrow(std::wstring_view text) { return { text.begin(), text.end() }; }

    // The full Win32 path of a Text, or nothing. A Windows name is a string of UTF-16 units
    // and NTFS takes any of them but NUL, so the Text is passed as it is, a lone surrogate
    // too: it names exactly the file that has that unit in its name, which any other form
    // would not. A NUL would cut the path short and name another file: such a path is
    // refused. GetFullPathNameW resolves a relative path against the current directory and
    // turns slashes into backslashes; its result may be longer than MAX_PATH.
    std::optional<std::wstring> fullPath(std::u16string_view path)
    {
        if (!isPossiblePath(path))
            return std::nullopt;
        const std::wstring given = wide(path);
        std::wstring full(std::max<std::size_t>(given.size() + 1, MAX_PATH), L'\0');
        for (int attempt = 0; attempt < 4; ++attempt) {
            const DWORD length = ::GetFullPathNameW(
                given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
            if (length == 0)
                return std::nullopt;
            if (length < full.size()) {
                full.resize(length);
                return full;
            }
            full.resize(length);
        }
        return std::nullopt;
    }

    std::wstring openable(const std::wstring &full)
    {
        return wide(windows_path::openableForm(narrow(full)));
    }

    class Handle
    {
    public:
        explicit Handle(HANDLE handle) noexcept
            : m_handle(handle)
        {
        }
        ~Handle() { reset(INVALID_HANDLE_VALUE); }
        Handle(Handle &&other) noexcept
            : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE))
        {
        }
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;
        Handle &operator=(Handle &&) = delete;

        [[nodiscard]] HANDLE get() const noexcept { return m_handle; }
        [[nodiscard]] HANDLE release() noexcept
        {
            return std::exchange(m_handle, INVALID_HANDLE_VALUE);
        }
        explicit operator bool() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }
        void reset(HANDLE handle) noexcept
        {
            if (m_handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(m_handle);
            m_handle = handle;
        }

    private:
        HANDLE m_handle;
    };

    // True where file is the one that known describes: the same index on the same volume.
    bool sameFile(const BY_HANDLE_FILE_INFORMATION &known, HANDLE file)
    {
        BY_HANDLE_FILE_INFORMATION information {};
        return ::GetFileInformationByHandle(file, &information)
            && information.dwVolumeSerialNumber == known.dwVolumeSerialNumber
            && information.nFileIndexHigh == known.nFileIndexHigh
            && information.nFileIndexLow == known.nFileIndexLow;
    }

    bool writeAllTo(HANDLE file, std::string_view bytes)
    {
        return writeAll(bytes, std::size_t { 1 } << 30, [&](const char *data, std::size_t size) {
            DWORD written = 0;
            if (!::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr))
                return DWORD { 0 };
            return written;
        });
    }

    std::wstring randomTemporaryWideName()
    {
        const std::string name = randomTemporaryName();
        return { name.begin(), name.end() };
    }

    // A new hidden file at a random name in directory, shared with other handles as share
    // says, or nothing.
    std::pair<Handle, std::wstring> createTemporary(
        const std::wstring &directory, DWORD share, DWORD flags)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::wstring path = directory + L'\\' + randomTemporaryWideName();
            Handle file(::CreateFileW(openable(path).c_str(), GENERIC_WRITE | DELETE, share,
                nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | flags, nullptr));
            if (file)
                return { std::move(file), std::move(path) };
            if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        return { Handle(INVALID_HANDLE_VALUE), std::wstring() };
    }

    // Gives the file an ordinary file's attributes again: the hidden mark of the temporary
    // file belongs to the file, not to its name, and would hide the saved file too. A volume
    // that refuses it still gets the file, hidden.
    void showAsOrdinaryFile(HANDLE file)
    {
        FILE_BASIC_INFO basic {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }

    // Removes the temporary files in directory that saves by renaming left behind when their
    // process was killed. A live writer's file is never touched: the open below asks for
    // delete access and shares none, so it fails while any handle of a writer is open, a
    // renaming writer's (which shares only reading) and a linking writer's (which has delete
    // access) alike.
    void removeAbandonedTemporaries(const std::wstring &directory)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found {};
        const HANDLE search = ::FindFirstFileExW(openable(directory + L"\\.new-*.tmp").c_str(),
            FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            const bool plainFile =
                (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                == 0;
            if (plainFile && isTemporaryName(std::wstring_view(found.cFileName)))
                names.emplace_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        for (const std::wstring &name : names) {
            const Handle file(::CreateFileW(openable(directory + L'\\' + name).c_str(), DELETE,
                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            FILE_DISPOSITION_INFO disposition {};
            disposition.DeleteFile = TRUE;
            if (file)
                ::SetFileInformationByHandle(
                    file.get(), FileDispositionInfo, &disposition, sizeof disposition);
        }
    }

    // Renames the open file to target, a full path in the same volume; fails, touching
    // nothing, when anything stands there. The call takes the name as the system's own path
    // (\\??\C:\dir\file): a bare name would name a file in its directory on Windows and one in
    // the current directory under Wine.
    bool renameTo(HANDLE file, const std::wstring &target)
    {
        std::wstring name = openable(target);
        if (name.starts_with(L"\\\\?\\"))
            name[1] = L'?';
        else
            name = L"\\??\\" + name;
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
        return ::SetFileInformationByHandle(
                   file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))
            != 0;
    }

    // Where the volume has no hard links (FAT, exFAT, some network shares): a temporary file
    // without delete-on-close, renamed to its name through its own handle, which never replaces
    // anything that stands at the name. Its handle shares only reading, so that nothing can
    // remove the file while it is written; a process killed before the rename leaves the file
    // behind, and the next save into the directory removes it.
    bool createByRenaming(
        const std::wstring &directory, const std::wstring &target, std::string_view bytes)
    {
        removeAbandonedTemporaries(directory);
        auto [file, path] = createTemporary(directory, FILE_SHARE_READ, FILE_FLAG_WRITE_THROUGH);
        if (!file)
            return false;
        const bool written = writeAllTo(file.get(), bytes) && ::FlushFileBuffers(file.get());
        if (written)
            showAsOrdinaryFile(file.get());
        if (written && renameTo(file.get(), target))
            return true;
        FILE_DISPOSITION_INFO disposition {};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(
            file.get(), FileDispositionInfo, &disposition, sizeof disposition);
        return false;
    }

} // namespace

bool FileReader::open(std::u16string_view path) noexcept
{
    close();
    try {
        const std::optional<std::wstring> full = fullPath(path);
        // NUL, CON, COM1, pipes and every other device, in any spelling: refused before
        // anything is opened.
        if (!full || windows_path::isDevicePath(narrow(*full)))
            return false;
        // A device reached another way (a link to one) is turned away before it is opened
        // for reading: the first handle may only read attributes, and the reading one is
        // opened through it, so that both are of the same file whatever the path names by
        // then. Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open; a symbolic
        // link is followed.
        constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        const Handle probe(::CreateFileW(openable(*full).c_str(), FILE_READ_ATTRIBUTES, share,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION information {};
        if (!probe || ::GetFileType(probe.get()) != FILE_TYPE_DISK
            || !::GetFileInformationByHandle(probe.get(), &information)
            || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return false;
        Handle file(::ReOpenFile(probe.get(), GENERIC_READ, share, FILE_FLAG_SEQUENTIAL_SCAN));
        // Where the file system cannot open a file again through a handle: by its path, and
        // only while that still names the file that the first handle holds.
        if (!file)
            file.reset(::CreateFileW(openable(*full).c_str(), GENERIC_READ, share, nullptr,
                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK
            || !sameFile(information, file.get()))
            return false;
        LARGE_INTEGER fileSize {};
        if (!::GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart < 0)
            return false;
        m_reportedSize = static_cast<std::uint64_t>(fileSize.QuadPart);
        m_handle = reinterpret_cast<std::intptr_t>(file.release());
        return true;
    } catch (...) {
        return false;
    }
}

void FileReader::close() noexcept
{
    if (m_handle != closedHandle)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = closedHandle;
    m_reportedSize = 0;
}

std::optional<std::size_t> FileReader::read(
    std::uint64_t offset, char *data, std::size_t size) const noexcept
{
    if (m_handle == closedHandle)
        return std::nullopt;
    const auto file = reinterpret_cast<HANDLE>(m_handle);
    std::size_t done = 0;
    while (done < size) {
        // Each read says where it starts, as pread does: the handle's own position plays no part.
        const std::uint64_t at = offset + done;
        OVERLAPPED where {};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file, data + done, chunk, &got, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool createNewFile(std::u16string_view path, std::string_view bytes) noexcept
{
    try {
        const std::optional<std::wstring> full = fullPath(path);
        if (!full || windows_path::isDevicePath(narrow(*full)))
            return false;
        const std::size_t separator = full->rfind(L'\\');
        if (separator == std::wstring::npos)
            return false;
        const std::wstring directory = full->substr(0, separator);
        const std::wstring name = full->substr(separator + 1);
        // A colon would name a stream of a file that may stand already.
        if (name.empty() || name.find(L':') != std::wstring::npos
            || windows_path::isReservedDeviceName(narrow(name)))
            return false;

        if (!hardLinksAllowed.load())
            return createByRenaming(directory, *full, bytes);
        // Delete-on-close: whatever happens to this process, a crash or a kill included,
        // Windows removes the temporary name when the handle goes. Shared for deleting and
        // writing attributes, so that CreateHardLinkW can open it by name while this handle
        // holds it.
        auto [temporary, temporaryPath] = createTemporary(directory,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_DELETE_ON_CLOSE);
        if (!temporary)
            return false;
        // The content reaches the disk before the file gets its name, so the name never shows
        // a partial file.
        if (!writeAllTo(temporary.get(), bytes) || !::FlushFileBuffers(temporary.get()))
            return false;
        showAsOrdinaryFile(temporary.get());
        // The file's second name. CreateHardLinkW never replaces: anything at the name, a
        // file, a directory, a symbolic link or junction dangling or not, makes it fail, and
        // of two callers racing for the name only one gets it.
        if (::CreateHardLinkW(openable(*full).c_str(), openable(temporaryPath).c_str(), nullptr)) {
            // The new name is part of the file's own record, written out with the file; the
            // temporary name goes when the handle closes.
            const bool flushed = ::FlushFileBuffers(temporary.get()) != 0;
            if (!flushed)
                ::DeleteFileW(openable(*full).c_str());
            return flushed;
        }
        // A volume without hard links says so with one of these; access denied also covers
        // a system that will not link a file that is to be deleted on close.
        const DWORD error = ::GetLastError();
        if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED
            && error != ERROR_ACCESS_DENIED)
            return false;
        temporary.reset(INVALID_HANDLE_VALUE);
        return createByRenaming(directory, *full, bytes);
    } catch (...) {
        return false;
    }
}

void setHardLinksAllowed(bool allowed) noexcept { hardLinksAllowed = allowed; }

} // namespace conversion::file_system
