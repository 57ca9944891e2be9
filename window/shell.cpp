// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/shell.h"

#include "window/shell_system.h"

#include <utility>

namespace window::shell {

namespace {

    // The shell's own answer for a call that ran out of memory or resources.
    constexpr std::intptr_t outOfResources = 0;

    ShellExecuteFunction &installedFunction()
    {
        static ShellExecuteFunction function;
        return function;
    }

} // namespace

std::intptr_t ShellExecuteA(std::int32_t hwnd, const char *lpOperation, const char *lpFile,
    const char *lpParameters, const char *lpDirectory, int nShowCmd, const LateFailure &lateFailure)
{
    if (const ShellExecuteFunction &function = installedFunction()) {
        try {
            return function(hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
        } catch (...) {
            return outOfResources;
        }
    }
    return system::open(
        hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd, lateFailure);
}

ShellExecuteFunction setShellExecute(ShellExecuteFunction function)
{
    return std::exchange(installedFunction(), std::move(function));
}

} // namespace window::shell
