// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>

namespace window {

// Whether a block of the given size can be had right now. The window asks before it hands a
// large text to Qt, whose containers are not built to survive an allocation failing inside
// them. Needs below 64 MiB are not asked for and count as available.
bool memoryAvailable(std::size_t bytes) noexcept;

} // namespace window
