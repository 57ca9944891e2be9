// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The operating system's side of the stream's file members. Each platform has its own source
// file, and file_system.cpp holds the rules both follow; a path is a Text and each platform turns
// it into its own form without loss, or refuses it. A path that holds a NUL is refused everywhere:
// cut short there, it would name another file. On Windows, whose names are UTF-16 units (NTFS takes
// any but NUL), a lone surrogate passes as it is and names exactly the file that has it; on POSIX,
// whose names are bytes, it has no UTF-8 form and the path is refused. A path of any length that
// createNewFile accepts also opens in a FileReader.
namespace conversion::file_system {

// A regular file open for reading, read in pieces from any offset; closed when it goes.
class FileReader
{
public:
    FileReader() noexcept = default;
    ~FileReader() { close(); }
    FileReader(FileReader &&other) noexcept
        : m_handle(std::exchange(other.m_handle, closedHandle))
        , m_reportedSize(std::exchange(other.m_reportedSize, 0))
    {
    }
    FileReader &operator=(FileReader &&other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, closedHandle);
            m_reportedSize = std::exchange(other.m_reportedSize, 0);
        }
        return *this;
    }

    // Opens the regular file at path (a symbolic link to one is followed). False, and the reader
    // stays closed, when the path cannot be represented exactly, names no regular file (a
    // directory, a pipe, a device) or cannot be opened. Never blocks. Its type is known before
    // a pipe or a device would be opened, so that its other end does not notice the call: on
    // POSIX through a handle that opens nothing, on Windows by the path's name, and where a
    // name cannot tell (a link to a device), by the handle's type before a byte is read.
    [[nodiscard]] bool open(std::u16string_view path) noexcept;
    void close() noexcept;
    [[nodiscard]] bool isOpen() const noexcept { return m_handle != closedHandle; }

    // The size the file reported when it was opened. Many pseudo-files report 0 and hold more,
    // so only a read that returns 0 marks the end.
    [[nodiscard]] std::uint64_t reportedSize() const noexcept { return m_reportedSize; }

    // Reads up to size bytes from offset into data, filling it unless the file ends first: the
    // count read, fewer than size only at the end of the file. std::nullopt where a read fails.
    [[nodiscard]] std::optional<std::size_t> read(
        std::uint64_t offset, char *data, std::size_t size) const noexcept;

private:
    // A file descriptor on POSIX, a HANDLE on Windows; -1 is neither.
    static constexpr std::intptr_t closedHandle = -1;
    std::intptr_t m_handle = closedHandle;
    std::uint64_t m_reportedSize = 0;
};

// Creates a file at path that holds exactly bytes. True only once the file and its name are on
// stable storage. Anything already standing at path, a symbolic link too, stays untouched and
// gives false; of two callers racing for one new path only one gets true. On false nothing is
// left at path and no temporary file remains. Where the system can write a file before it has
// a name, a process killed during the call leaves nothing behind either; elsewhere it leaves
// its hidden temporary file, which the next such call into the directory removes, while the
// temporary files of callers still writing stay untouched.
[[nodiscard]] bool createNewFile(std::u16string_view path, std::string_view bytes) noexcept;

// For tests: once a new file holds limit bytes, further writes to it fail as on a full disk.
// std::nullopt lifts the limit.
void setWriteLimit(std::optional<std::size_t> limit) noexcept;

} // namespace conversion::file_system
