// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include "window/shell.h"

#include <cstdint>

// The system's own side of ShellExecuteA, one source file per platform: shell_posix.cpp and
// shell_windows.cpp. Internal to the shell layer.
namespace window::shell::system {

// Opens lpFile as ShellExecuteA describes it for this platform. Never throws.
std::intptr_t open(std::int32_t hwnd, const char *lpOperation, const char *lpFile,
    const char *lpParameters, const char *lpDirectory, int nShowCmd,
    const LateFailure &lateFailure) noexcept;

} // namespace window::shell::system
