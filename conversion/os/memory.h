// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

// The operating system's word on memory; one source file per platform.
namespace conversion::memory {

// How many more bytes this process can take without running short of memory: what the system
// has available, within the limits set on the process. The largest value where nothing is
// known.
[[nodiscard]] std::uint64_t available() noexcept;

} // namespace conversion::memory
