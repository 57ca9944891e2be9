// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// What only the POSIX side of the file layer offers. Internal to the library and its tests.
namespace conversion::file_system {

// For tests: false makes createNewFile write through a named temporary file, as it does on a
// file system that cannot create a file without a name; true brings back the unnamed file
// wherever the system has it.
void setUnnamedFilesAllowed(bool allowed) noexcept;

} // namespace conversion::file_system
