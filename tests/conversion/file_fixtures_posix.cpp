// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "file_fixtures.h"
#include "test_texts.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_fixtures {

namespace {

    // Call it straight after the call that failed, since a later library call may overwrite errno.
    std::string lastError() { return std::strerror(errno); }

    // Removes everything in the directory open at descriptor, by names relative to it, so that
    // trees deeper than the longest path the kernel takes go too.
    void removeEntries(int descriptor)
    {
        // The stream gets a duplicate because closedir closes the descriptor it was given, while
        // the caller's one is still needed for the openat and unlinkat calls below.
        DIR *directory = ::fdopendir(::dup(descriptor));
        if (directory == nullptr)
            return;
        // The names are gathered and the stream closed before anything is removed, so deletions
        // cannot disturb the reading and each level of recursion holds one descriptor rather than
        // two.
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(directory);
        // Opening a name as a directory decides its kind. With O_NOFOLLOW a symbolic link to a
        // directory fails to open, so the link itself is unlinked and its target is left alone.
        for (const std::string &name : names) {
            const int below =
                ::openat(descriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below >= 0) {
                removeEntries(below);
                ::close(below);
                ::unlinkat(descriptor, name.c_str(), AT_REMOVEDIR);
            } else {
                ::unlinkat(descriptor, name.c_str(), 0);
            }
        }
    }

    bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

bool namesAreUtf16Units() { return false; }

fs::path pathOf(std::u16string_view text)
{
    // Looks for surrogates without a partner before converting. D83D DE00 passes as one pair; D83D
    // alone, or DE00 first, throws. The check of i + 1 keeps a high surrogate at the very end from
    // reading past the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool paired =
            isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
        // Steps over the low half, which the next round would otherwise take for a lone surrogate.
        if (paired)
            ++i;
        else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i]))
            throw std::invalid_argument("a POSIX name is bytes: a lone surrogate has no UTF-8 "
                                        "form");
    }
    std::u8string utf8;
    for (const char byte : testing_texts::oracleUtf8(text))
        utf8.push_back(static_cast<char8_t>(byte));
    return fs::path(utf8);
}

std::u16string textOf(const fs::path &path) { return testing_texts::oracleDecode(path.string()); }

TemporaryDirectory::~TemporaryDirectory()
{
    // The directory's own path is short enough to open by name; what lies below it is reached
    // through descriptors. rmdir comes last because it takes empty directories only.
    const int descriptor = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        removeEntries(descriptor);
        ::close(descriptor);
    }
    ::rmdir(m_path.c_str());
}

// The words in front keep kinds and contents apart: a file holding the bytes "directory" is
// recorded as "file directory", a real directory as "directory".
std::map<std::u16string, std::string> snapshot(const fs::path &dir)
{
    std::map<std::u16string, std::string> entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir)) {
        const std::u16string name = textOf(fs::relative(entry.path(), dir));
        // Asked first because the two checks after it follow links and would record a link to a
        // file as that file.
        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = "file " + readBytes(entry.path());
        else if (entry.is_directory())
            entries[name] = "directory";
        else
            entries[name] = "other";
    }
    return entries;
}

// A lone surrogate makes pathOf throw, and the exception's text becomes the reason returned. Pass
// a name that is still free in dir, since the removal does not ask who created the file.
std::string probeName(const fs::path &dir, std::u16string_view name)
{
    try {
        const fs::path path = dir / pathOf(name);
        writeBytes(path, "");
        std::error_code error;
        // remove gives false where no such file stood, so its result also tells whether the write
        // created one.
        return fs::remove(path, error) ? std::string() : "cannot create a file of that name";
    } catch (const std::exception &error) {
        return error.what();
    }
}

// Makes the last level only; the parent directory must exist already.
std::string createDirectory(const fs::path &path)
{
    std::error_code error;
    return fs::create_directory(path, error) ? std::string() : error.message();
}

// The target is stored as given and need not exist; a relative one is resolved from the link's
// directory. The library takes the target first, the reverse of this function's order.
std::string createSymlink(const fs::path &link, const fs::path &target)
{
    std::error_code error;
    fs::create_symlink(target, link, error);
    return error ? error.message() : std::string();
}

std::string createJunction(const fs::path &, const fs::path &)
{
    return "junctions are a Windows kind of link; POSIX has symbolic links only";
}

std::string createFifo(const fs::path &path)
{
    return ::mkfifo(path.c_str(), 0600) == 0 ? std::string() : lastError();
}

std::string createSparseFile(const fs::path &path, std::string_view start, std::uint64_t size)
{
    // The start is written first, then truncate moves the end out without writing; the gap reads
    // as zero bytes.
    writeBytes(path, start);
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0)
        return "this file system cannot hold a sparse file of that size: " + lastError();
    return {};
}

// A tmpfs in a mount namespace of this process's own, so that it goes away with the process.
std::string mountSmallFileSystem(const fs::path &dir)
{
    // The order matters: first a namespace of its own, then all mounts in it made private, so that
    // the tmpfs does not spread to the namespace the process came from. The chain stops at the
    // first failure, whose errno lastError reports.
    if (::unshare(CLONE_NEWNS) != 0
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN and a process of one "
               "thread): "
            + lastError();
    return {};
}

// MNT_DETACH takes the mount out of the tree at once, even while files on it are still open.
void unmountSmallFileSystem(const fs::path &dir) { ::umount2(dir.c_str(), MNT_DETACH); }

std::vector<DevicePath> devicePaths()
{
    return {
        { "dev-zero", [](const fs::path &) { return std::u16string(u"/dev/zero"); } },
        { "dev-null", [](const fs::path &) { return std::u16string(u"/dev/null"); } },
    };
}

// No POSIX file name stands for a device by itself in whatever directory it appears, so there is
// nothing to list.
std::vector<std::u16string> reservedNames() { return {}; }

} // namespace file_fixtures
