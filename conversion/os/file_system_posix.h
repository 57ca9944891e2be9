// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

// What the POSIX sources of the OS layer share, and what only the POSIX side of the file layer
// offers. Internal to the library and its tests.
namespace conversion::file_system {

// Calls call again for as long as it fails with EINTR, a signal having come before the system
// call did anything; returns its last result.
template <typename Call>
auto retryInterrupted(Call &&call)
{
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

// A file descriptor, closed when the object goes; -1 for none.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) noexcept
        : m_descriptor(descriptor)
    {
    }
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_descriptor(other.release())
    {
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    [[nodiscard]] int get() const noexcept { return m_descriptor; }
    explicit operator bool() const noexcept { return m_descriptor >= 0; }
    void reset(int descriptor) noexcept
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
    }
    [[nodiscard]] int release() noexcept { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

// For tests: false makes createNewFile write through a named temporary file, as it does on a
// file system that cannot create a file without a name; true brings back the unnamed file
// wherever the system has it.
void setUnnamedFilesAllowed(bool allowed) noexcept;

} // namespace conversion::file_system
