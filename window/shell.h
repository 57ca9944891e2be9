// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <functional>

// Our layer over the system shell: it opens a document or web address with the program that
// the system associates with it. The system's side has one source file per platform:
// shell_posix.cpp and shell_windows.cpp.
namespace window::shell {

// Show command of the shell: the handler's window opens maximized. The value is the Windows
// shell's; the name is our own, so that it never meets the macro of <windows.h>.
inline constexpr int showMaximized = 3;

// Called on the thread of the event loop where the handler, started, ends with a failure: the
// address was not opened after all.
using LateFailure = std::function<void()>;

// Opens lpFile, a text in the ANSI code page (Windows-1252), for the operation lpOperation.
// Returns a value above 32 once the handler has started, a smaller one where it could not be
// started (0 where a function put in by setShellExecute throws). Never throws.
//
// On Windows: calls the shell's ShellExecuteW with every text turned into UTF-16 through the
// code page (null stays null, the empty text stays empty) and returns its result.
//
// Elsewhere: for the operation "Open", in any letter case, or null for the same, starts the
// desktop's handler, xdg-open found on PATH, with lpFile as its one argument in UTF-8, directly
// and never through a command shell, and leaves no child process behind. A non-empty
// lpDirectory is the handler's working directory; hwnd, lpParameters and nShowCmd have no
// counterpart on the desktop. Returns 2 where no handler could be started (missing, or lpFile
// null), 13 for an lpFile that begins with '-', which the handler would read as an option, and
// 31 for an operation other than opening. xdg-open ends once the desktop's own handler has
// started; where it ends with a status other than 0 (3: no handler for the address), and only
// then, lateFailure is called, from the event loop, so that the window is never kept waiting.
std::intptr_t ShellExecuteA(std::int32_t hwnd, const char *lpOperation, const char *lpFile,
    const char *lpParameters, const char *lpDirectory, int nShowCmd,
    const LateFailure &lateFailure = {});

using ShellExecuteFunction = std::function<std::intptr_t(
    std::int32_t, const char *, const char *, const char *, const char *, int)>;

// Puts function behind ShellExecuteA and returns the one it replaces; an empty function brings
// back the desktop's. Tests use it to watch the call; its result is the whole answer.
ShellExecuteFunction setShellExecute(ShellExecuteFunction function);

} // namespace window::shell
