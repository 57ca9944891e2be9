// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <functional>

// Our stand-in for the system shell: it opens a document or web address with the program
// that the desktop associates with it.
namespace window::shell {

// Show commands of the shell; the desktop's handler decides how it shows its window.
inline constexpr int SW_SHOWMAXIMIZED = 3;

// Opens lpFile, a text in the ANSI code page (Windows-1252), for the operation lpOperation
// ("Open", in any letter case, or null for the same): starts the desktop's handler, xdg-open
// found on PATH, with lpFile as its one argument in UTF-8, directly and never through a
// command shell, and leaves no child process behind. A non-empty lpDirectory is the handler's
// working directory; hwnd, lpParameters and nShowCmd have no counterpart on the desktop.
// Returns a value above 32 once the handler has started; 2 where none could be started
// (missing, or lpFile null), 13 for an lpFile that begins with '-', which the handler would
// read as an option, and 31 for an operation other than opening. Never throws.
std::intptr_t ShellExecuteA(std::int32_t hwnd, const char *lpOperation, const char *lpFile,
    const char *lpParameters, const char *lpDirectory, int nShowCmd);

using ShellExecuteFunction = std::function<std::intptr_t(
    std::int32_t, const char *, const char *, const char *, const char *, int)>;

// Puts function behind ShellExecuteA and returns the one it replaces; an empty function brings
// back the desktop's. Tests use it to watch the call.
ShellExecuteFunction setShellExecute(ShellExecuteFunction function);

} // namespace window::shell
