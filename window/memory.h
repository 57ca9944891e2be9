// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>

namespace window {

// Whether a block of the given size can be had right now. The window asks before it hands a
// large text to Qt, whose containers are not built to survive an allocation failing inside
// them. Needs below 64 MiB are not asked for and count as available.
bool memoryAvailable(std::size_t bytes) noexcept;

// Lets the allocator keep the memory of freed texts of up to some tens of MiB for the next
// ones, instead of giving it back to the system and taking it again, page by page, at the next
// conversion. Call once at start, before the window exists. One source per platform:
// memory_posix.cpp (the GNU C library's allocator; elsewhere nothing to do) and
// memory_windows.cpp.
void keepFreedMemoryForTexts() noexcept;

} // namespace window
