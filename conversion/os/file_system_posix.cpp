// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/os/file_system_posix.h"

#include "conversion/os/file_system.h"
#include "conversion/os/file_system_shared.h"
#include "conversion/transcode/transcode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace conversion::file_system {

namespace {

    std::atomic<bool> unnamedFilesAllowed = true;

    using FileStatus = struct stat;

    bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    // The path as the kernel takes it: UTF-8 without a NUL. A NUL or a lone surrogate has no
    // such form, and appendUtf8 would put U+FFFD in place of the surrogate, naming another file.
    std::optional<std::string> nativePath(std::u16string_view path)
    {
        if (!isPossiblePath(path))
            return std::nullopt;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const char16_t unit = path[i];
            if (isLowSurrogate(unit))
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

    // The most bytes of a path that the kernel takes in one call.
    constexpr std::size_t longestPath = PATH_MAX - 1;

#ifdef O_PATH
    constexpr int passThrough = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int passThrough = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

    // Opens the directory at a path of any length with flags. A longer path than the kernel
    // takes goes in pieces that end at a slash, each opened relative to the one before; the
    // kernel resolves symbolic links and ".." in each piece as it would in the whole path.
    FileDescriptor openDirectory(std::string_view path, int flags)
    {
        FileDescriptor base(-1);
        while (path.size() > longestPath) {
            const std::size_t slash = path.rfind('/', longestPath - 1);
            if (slash == std::string_view::npos) {
                errno = ENAMETOOLONG;
                return FileDescriptor(-1);
            }
            const std::string piece(path.substr(0, slash + 1));
            base.reset(::openat(base ? base.get() : AT_FDCWD, piece.c_str(), passThrough));
            if (!base)
                return FileDescriptor(-1);
            // Further slashes after the cut would make the rest an absolute path.
            path.remove_prefix(slash + 1);
            while (!path.empty() && path.front() == '/')
                path.remove_prefix(1);
        }
        const std::string rest = path.empty() ? std::string(".") : std::string(path);
        return FileDescriptor(::openat(base ? base.get() : AT_FDCWD, rest.c_str(), flags));
    }

    // Opens a file at a path of any length.
    FileDescriptor openFile(const std::string &path, int flags)
    {
        if (path.size() <= longestPath)
            return FileDescriptor(::open(path.c_str(), flags));
        const auto [directoryPath, name] = splitPath(path);
        const FileDescriptor directory = openDirectory(directoryPath, passThrough);
        if (!directory)
            return FileDescriptor(-1);
        return FileDescriptor(::openat(directory.get(), name.c_str(), flags));
    }

    bool sameFile(const FileStatus &one, const FileStatus &other)
    {
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    }

    constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

#ifndef O_PATH
    // The status of what a path of any length names, symbolic links followed.
    bool statFile(const std::string &path, FileStatus &status)
    {
        if (path.size() <= longestPath)
            return ::stat(path.c_str(), &status) == 0;
        const auto [directoryPath, name] = splitPath(path);
        const FileDescriptor directory = openDirectory(directoryPath, passThrough);
        return directory && ::fstatat(directory.get(), name.c_str(), &status, 0) == 0;
    }
#endif

    // Opens the regular file at path for reading, a symbolic link to one followed, and nothing
    // else: the type is known before anything is opened for reading. Opening a FIFO would
    // release a writer that waits for its reader, and closing it again would break that
    // writer's pipe; a device may act on being opened.
    FileDescriptor openRegularFile(const std::string &path)
    {
        FileStatus checked {};
        FileDescriptor file(-1);
#ifdef O_PATH
        // A handle that opens nothing; its entry in /proc then opens the very file checked.
        const FileDescriptor handle = openFile(path, O_PATH | O_CLOEXEC);
        if (!handle || ::fstat(handle.get(), &checked) != 0 || !S_ISREG(checked.st_mode))
            return FileDescriptor(-1);
        const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
        file.reset(::open(self.c_str(), readFlags));
#else
        if (!statFile(path, checked) || !S_ISREG(checked.st_mode))
            return FileDescriptor(-1);
#endif
        // Without /proc the path is opened again, and what opens must be the file checked.
        if (!file)
            file.reset(openFile(path, readFlags).release());
        FileStatus opened {};
        if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
            || !sameFile(opened, checked))
            return FileDescriptor(-1);
        return file;
    }

    bool writeAllTo(int descriptor, std::string_view bytes)
    {
        return writeAll(
            bytes, std::numeric_limits<ssize_t>::max(), [&](const char *data, std::size_t size) {
                return retryInterrupted([&] { return ::write(descriptor, data, size); });
            });
    }

    // Takes name away again, unless something else has taken its place meanwhile.
    void unlinkIfOurs(int directory, const std::string &name, int file)
    {
        FileStatus ours {};
        FileStatus there {};
        if (::fstat(file, &ours) == 0
            && ::fstatat(directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(ours, there))
            ::unlinkat(directory, name.c_str(), 0);
    }

    // A writer holds a lock on its temporary file for as long as it writes; a save that finds
    // a temporary file nobody holds knows that its writer is dead. The lock belongs to the open
    // file, not to the process (an OFD lock, or flock where there is none), so that writers on
    // two threads of one process exclude each other too. The writer's lock is exclusive, a
    // cleaner's shared, as each one's descriptor allows.
    bool lock(int file, bool exclusive)
    {
#ifdef F_OFD_SETLK
        struct flock whole = {};
        whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
        whole.l_whence = SEEK_SET;
        return retryInterrupted([&] { return ::fcntl(file, F_OFD_SETLK, &whole); }) == 0;
#else
        const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        return retryInterrupted([&] { return ::flock(file, operation); }) == 0;
#endif
    }

    bool heldByAnother() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES; }

    // Removes the temporary files in directory that writers which have died left behind. A
    // file is taken away only under the cleaner's own lock, and only while its name still
    // leads to the file locked.
    void removeAbandonedTemporaries(int directory)
    {
        std::vector<std::string> names;
        {
            FileDescriptor own(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            DIR *listing = own ? ::fdopendir(own.get()) : nullptr;
            if (listing == nullptr)
                return;
            // The listing owns the descriptor now.
            (void)own.release();
            while (const dirent *entry = ::readdir(listing)) {
                if (isTemporaryName(std::string_view(entry->d_name)))
                    names.emplace_back(entry->d_name);
            }
            ::closedir(listing);
        }
        for (const std::string &name : names) {
            FileStatus there {};
            if (::fstatat(directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISREG(there.st_mode))
                continue;
            const FileDescriptor file(::openat(directory, name.c_str(),
                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (file && lock(file.get(), false))
                unlinkIfOurs(directory, name, file.get());
        }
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
                if (m_file && !lockedAndStillNamed())
                    m_file.reset(-1);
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

    private:
        // A cleaner may take the new file between its creation and the lock; then it is its
        // cleaner's to remove, and another name is tried. A file system without locks takes
        // none from cleaners either, and the file is written unlocked.
        bool lockedAndStillNamed()
        {
            if (!lock(m_file.get(), true) && heldByAnother())
                return false;
            FileStatus ours {};
            FileStatus there {};
            return ::fstat(m_file.get(), &ours) == 0
                && ::fstatat(m_directory, m_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0
                && sameFile(ours, there);
        }

        int m_directory;
        std::string m_name;
        FileDescriptor m_file { -1 };
        bool m_removed = false;
    };

    enum class Outcome { Created, Failed, NotPossible };

    // Writes the file without a name (O_TMPFILE) and names it only once it is complete and
    // synced: a process killed before that leaves nothing, as the kernel drops the file with
    // its last descriptor. NotPossible where the file system or the system cannot do it.
    Outcome createUnnamed(int directory, const std::string &name, std::string_view bytes)
    {
#ifdef O_TMPFILE
        if (!unnamedFilesAllowed.load())
            return Outcome::NotPossible;
        const FileDescriptor file(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (!file) {
            // Kernels without O_TMPFILE take it for O_DIRECTORY and refuse to write a directory.
            const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
            return unsupported ? Outcome::NotPossible : Outcome::Failed;
        }
        if (!writeAllTo(file.get(), bytes) || ::fsync(file.get()) != 0)
            return Outcome::Failed;
        // linkat never replaces: EEXIST when anything stands at the name. Linking the
        // descriptor itself needs a privilege on older kernels; its name in /proc does not.
        if (::linkat(file.get(), "", directory, name.c_str(), AT_EMPTY_PATH) != 0) {
            if (errno != ENOENT && errno != EPERM)
                return Outcome::Failed;
            const std::string self = "/proc/self/fd/" + std::to_string(file.get());
            if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                FileStatus proc {};
                return errno == ENOENT && ::stat("/proc/self/fd", &proc) != 0 ? Outcome::NotPossible
                                                                              : Outcome::Failed;
            }
        }
        // The new name is durable once the directory is.
        if (::fsync(directory) != 0) {
            unlinkIfOurs(directory, name, file.get());
            return Outcome::Failed;
        }
        return Outcome::Created;
#else
        (void)directory;
        (void)name;
        (void)bytes;
        return Outcome::NotPossible;
#endif
    }

    bool createThroughTemporaryName(int directory, const std::string &name, std::string_view bytes)
    {
        removeAbandonedTemporaries(directory);
        TemporaryFile temporary(directory);
        if (!temporary.file())
            return false;
        // The content reaches the disk before the file gets its name, so the name never shows
        // a partial file, not even after a crash.
        if (!writeAllTo(temporary.file().get(), bytes) || ::fsync(temporary.file().get()) != 0)
            return false;
        if (!temporary.linkAs(name))
            return false;
        temporary.remove();
        // The new name, and the temporary one gone, are durable once the directory is.
        if (::fsync(directory) != 0) {
            unlinkIfOurs(directory, name, temporary.file().get());
            return false;
        }
        return true;
    }

} // namespace

bool FileReader::open(std::u16string_view path) noexcept
{
    close();
    try {
        const std::optional<std::string> native = nativePath(path);
        if (!native)
            return false;
        FileDescriptor file = openRegularFile(*native);
        FileStatus status {};
        if (!file || ::fstat(file.get(), &status) != 0 || status.st_size < 0)
            return false;
        m_reportedSize = static_cast<std::uint64_t>(status.st_size);
        m_handle = file.release();
        return true;
    } catch (...) {
        return false;
    }
}

void FileReader::close() noexcept
{
    if (m_handle != closedHandle)
        ::close(static_cast<int>(m_handle));
    m_handle = closedHandle;
    m_reportedSize = 0;
}

std::optional<std::size_t> FileReader::read(
    std::uint64_t offset, char *data, std::size_t size) const noexcept
{
    if (m_handle == closedHandle)
        return std::nullopt;
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            break;
        const std::size_t most =
            std::min<std::size_t>(size - done, std::numeric_limits<ssize_t>::max());
        const ssize_t got = retryInterrupted([&] {
            return ::pread(static_cast<int>(m_handle), data + done, most, static_cast<off_t>(at));
        });
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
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
        const FileDescriptor directory =
            openDirectory(directoryPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!directory)
            return false;
        switch (createUnnamed(directory.get(), name, bytes)) {
        case Outcome::Created:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::NotPossible:
            break;
        }
        // Where the file system cannot hold a file without a name, a process killed during the
        // write leaves its temporary file behind, until the next save into the directory.
        return createThroughTemporaryName(directory.get(), name, bytes);
    } catch (...) {
        return false;
    }
}

void setUnnamedFilesAllowed(bool allowed) noexcept { unnamedFilesAllowed = allowed; }

} // namespace conversion::file_system
