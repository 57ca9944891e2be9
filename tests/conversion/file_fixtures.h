// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the file tests need of the platform they run on: one source for POSIX, one for
// Windows. The helpers that create something return the empty string when it worked, else
// why this platform cannot do it, for the test's skip message.
namespace file_fixtures {

namespace fs = std::filesystem;

// True where file names are strings of UTF-16 units (Windows), false where they are bytes.
bool namesAreUtf16Units();

// The path of a name given as a Text, and the Text of a path, without loss: built from
// UTF-16 units where names are units and from UTF-8 where they are bytes (a std::string of
// UTF-8 would be read in the C locale by mingw's std::filesystem). The first throws where the
// name has no form on this platform (a lone surrogate in a POSIX name).
fs::path pathOf(std::u16string_view text);
std::u16string textOf(const fs::path &path);

// A fresh directory under the system's temporary directory, removed with everything in it,
// also trees deeper than the longest path the system takes at once.
class TemporaryDirectory
{
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

    [[nodiscard]] const fs::path &path() const { return m_path; }
    // The path of name in this directory as a Text; the empty name stays empty.
    [[nodiscard]] std::u16string text(std::u16string_view name) const;

private:
    fs::path m_path;
};

// Everything below dir, by name relative to it: each entry's kind, a file's bytes, a link's
// target. Links are not followed.
std::map<std::u16string, std::string> snapshot(const fs::path &dir);

// The names in dir, hidden ones too, in order.
std::vector<std::string> namesIn(const fs::path &dir);

std::string readBytes(const fs::path &path);
void writeBytes(const fs::path &path, std::string_view bytes);

// Whether a file of this name can stand in dir: it is created there and removed again.
std::string probeName(const fs::path &dir, std::u16string_view name);

// A directory, also where its path is longer than the system's ordinary limit.
std::string createDirectory(const fs::path &path);
std::string createSymlink(const fs::path &link, const fs::path &target);
// A Windows junction (a mount point) at link for the directory target.
std::string createJunction(const fs::path &link, const fs::path &target);
std::string createFifo(const fs::path &path);
// A sparse file of size bytes that starts with the given bytes.
std::string createSparseFile(const fs::path &path, std::string_view start, std::uint64_t size);

// A small file system of 64 KiB mounted on dir for the rest of the process's life in its own
// mount namespace; unmountSmallFileSystem takes it away again.
std::string mountSmallFileSystem(const fs::path &dir);
void unmountSmallFileSystem(const fs::path &dir);

// Paths that name devices rather than files (/dev/zero; NUL, CON, COM1, a pipe): prepare sets
// up what the path needs and returns what keeps it alive for the test.
struct DevicePath
{
    const char *name;
    std::function<std::u16string(const fs::path &dir)> path;
    std::function<std::shared_ptr<void>()> prepare = [] { return std::shared_ptr<void>(); };
};
std::vector<DevicePath> devicePaths();

// Names under which a new file must not be created in a directory because the system takes
// them for a device.
std::vector<std::u16string> reservedNames();

} // namespace file_fixtures
