// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The operating system's side of the stream's file members. Each platform has its own source
// file; a path is a Text and each platform turns it into its own form without loss, or refuses
// it. A path that holds a NUL is refused everywhere: cut short there, it would name another
// file. On Windows, whose names are UTF-16 units (NTFS takes any but NUL), a lone surrogate
// passes as it is and names exactly the file that has it; on POSIX, whose names are bytes, it
// has no UTF-8 form and the path is refused.
namespace conversion::file_system {

// The bytes of the regular file at path (a symbolic link to one is followed), as many as the
// file holds when it is opened. Empty when the path cannot be represented exactly, names no
// regular file (a directory, a pipe, a device), cannot be read or is too large to hold in
// memory. Never blocks on a pipe or device and never waits for more bytes.
[[nodiscard]] std::optional<std::string> readRegularFile(std::u16string_view path) noexcept;

// Creates a file at path that holds exactly bytes. True only once the file and its name are on
// stable storage. Anything already standing at path, a symbolic link too, stays untouched and
// gives false; of two callers racing for one new path only one gets true. On false nothing is
// left at path and no temporary file remains.
[[nodiscard]] bool createNewFile(std::u16string_view path, std::string_view bytes) noexcept;

// For tests: once a new file holds limit bytes, further writes to it fail as on a full disk.
// std::nullopt lifts the limit.
void setWriteLimit(std::optional<std::size_t> limit) noexcept;

} // namespace conversion::file_system
