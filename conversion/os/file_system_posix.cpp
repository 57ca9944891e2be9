// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/os/file_system.h"
#include "conversion/transcode/transcode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace conversion::file_system {

namespace {

    constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();
    std::atomic<std::size_t> writeLimit = noLimit;

    using FileStatus = struct stat;

    bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    // The path as the kernel takes it: UTF-8 without a NUL. A NUL or a lone surrogate has no
    // such form, and appendUtf8 would put U+FFFD in place of the surrogate, naming another file.
    std::optional<std::string> nativePath(std::u16string_view path)
    {
        if (path.empty())
            return std::nullopt;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const char16_t unit = path[i];
            if (unit == u'\0' || isLowSurrogate(unit))
                return std::nullopt;
            if (isHighSurrogate(unit)) {
                if (i + 1 == path.size() || !isLowSurrogate(path[i + 1]))
                    return std::nullopt;
                ++i;
            }
        }
        std::string bytes;
        transcode::appendUtf8(path, bytes);
        return bytes;
    }

    // The directory part ("." when there is none) and the last name of a path.
    std::pair<std::string, std::string> splitPath(const std::string &path)
    {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return { ".", path };
        return { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
    }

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

    private:
        int m_descriptor;
    };

    // A file bigger than the machine's memory cannot be held; refusing it up front keeps a
    // huge allocation from taking the process down.
    std::uint64_t memoryLimit()
    {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0)
            return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }

    bool writeAll(int descriptor, std::string_view bytes)
    {
        const std::size_t limit = writeLimit.load();
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (done >= limit) {
                errno = ENOSPC;
                return false;
            }
            const std::size_t chunk = std::min(bytes.size() - done, limit - done);
            const ssize_t written = ::write(descriptor, bytes.data() + done, chunk);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    std::string randomTemporaryName()
    {
        static constexpr char digits[] = "0123456789abcdef";
        std::random_device random;
        std::string name = ".new-";
        for (int i = 0; i < 4; ++i) {
            std::uint32_t value = random();
            for (int digit = 0; digit < 8; ++digit, value >>= 4)
                name.push_back(digits[value & 0xF]);
        }
        return name + ".tmp";
    }

    // A temporary file in a directory, removed again when the object goes unless it was moved
    // into place under its final name.
    class TemporaryFile
    {
    public:
        explicit TemporaryFile(int directory)
            : m_directory(directory)
        {
            for (int attempt = 0; attempt < 16 && !m_file; ++attempt) {
                m_name = randomTemporaryName();
                m_file.reset(::openat(m_directory, m_name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
                if (!m_file && errno != EEXIST)
                    break;
            }
        }
        ~TemporaryFile() { remove(); }
        TemporaryFile(const TemporaryFile &) = delete;
        TemporaryFile &operator=(const TemporaryFile &) = delete;

        [[nodiscard]] const FileDescriptor &file() const noexcept { return m_file; }

        // Gives the file its final name; fails, touching nothing, when anything stands there.
        bool linkAs(const std::string &name)
        {
            if (::linkat(m_directory, m_name.c_str(), m_directory, name.c_str(), 0) == 0)
                return true;
            // File systems without hard links (FAT, for one) can still move without replacing.
            if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP)
                return false;
            if (::renameat2(
                    m_directory, m_name.c_str(), m_directory, name.c_str(), RENAME_NOREPLACE)
                != 0)
                return false;
            m_removed = true;
            return true;
        }

        // Removes the temporary name; the file lives on under a name that linkAs gave it.
        void remove()
        {
            if (m_file && !m_removed)
                ::unlinkat(m_directory, m_name.c_str(), 0);
            m_removed = true;
        }

        // Takes name away again, unless something else has taken its place meanwhile.
        void unlinkAs(const std::string &name) const
        {
            FileStatus ours {};
            FileStatus there {};
            if (::fstat(m_file.get(), &ours) == 0
                && ::fstatat(m_directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0
                && ours.st_dev == there.st_dev && ours.st_ino == there.st_ino)
                ::unlinkat(m_directory, name.c_str(), 0);
        }

    private:
        int m_directory;
        std::string m_name;
        FileDescriptor m_file { -1 };
        bool m_removed = false;
    };

} // namespace

std::optional<std::string> readRegularFile(std::u16string_view path) noexcept
{
    try {
        const std::optional<std::string> native = nativePath(path);
        if (!native)
            return std::nullopt;
        // Opened without blocking, so that a FIFO without a writer cannot hold the call; fstat
        // then turns away everything but a regular file before a single byte is read.
        const FileDescriptor file(
            ::open(native->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file)
            return std::nullopt;
        FileStatus status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
            return std::nullopt;
        const auto size = static_cast<std::uint64_t>(status.st_size);
        std::string bytes;
        if (size > memoryLimit() || size > bytes.max_size())
            return std::nullopt;
        bytes.resize(static_cast<std::size_t>(size));

        // Reads the size that fstat gave and no more, so a file that keeps growing still ends.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
}

bool createNewFile(std::u16string_view path, std::string_view bytes) noexcept
{
    try {
        const std::optional<std::string> native = nativePath(path);
        if (!native)
            return false;
        const auto [directoryPath, name] = splitPath(*native);
        if (name.empty())
            return false;

        // Every step works relative to the one directory opened here, so a rename of a parent
        // meanwhile cannot send the file elsewhere.
        const FileDescriptor directory(
            ::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!directory)
            return false;
        TemporaryFile temporary(directory.get());
        if (!temporary.file())
            return false;
        // The content reaches the disk before the file gets its name, so the name never shows
        // a partial file, not even after a crash.
        if (!writeAll(temporary.file().get(), bytes) || ::fsync(temporary.file().get()) != 0)
            return false;
        if (!temporary.linkAs(name))
            return false;
        temporary.remove();
        // The new name, and the temporary one gone, are durable once the directory is.
        if (::fsync(directory.get()) != 0) {
            temporary.unlinkAs(name);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void setWriteLimit(std::optional<std::size_t> limit) noexcept
{
    writeLimit = limit.value_or(noLimit);
}

} // namespace conversion::file_system
