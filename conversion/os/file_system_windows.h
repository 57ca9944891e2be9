// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// What only the Windows side of the file layer offers. Internal to the library and its tests.
namespace conversion::file_system {

// For tests: false makes createNewFile write as it does on a volume without hard links, through
// a temporary file that is moved to its name; true brings back the hard link wherever the
// volume has them.
void setHardLinksAllowed(bool allowed) noexcept;

} // namespace conversion::file_system
