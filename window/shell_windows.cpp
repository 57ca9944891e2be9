// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "window/shell_system.h"

#include <optional>
#include <string>
#include <string_view>

// <shellapi.h> needs what <windows.h> declares.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace window::shell {

namespace {

    constexpr std::intptr_t outOfMemory = 0;

    // The UTF-16 form of an ANSI text; null stays null.
    std::optional<std::wstring> wide(const char *text)
    {
        if (!text)
            return std::nullopt;
        const std::u16string unicode = conversion::fromAnsi(std::string_view(text));
        return std::wstring(unicode.begin(), unicode.end());
    }

    const wchar_t *pointerTo(const std::optional<std::wstring> &text)
    {
        return text ? text->c_str() : nullptr;
    }

    std::intptr_t openWithShell(std::int32_t hwnd, const char *lpOperation, const char *lpFile,
        const char *lpParameters, const char *lpDirectory, int nShowCmd)
    {
        try {
            const std::optional<std::wstring> operation = wide(lpOperation);
            const std::optional<std::wstring> file = wide(lpFile);
            const std::optional<std::wstring> parameters = wide(lpParameters);
            const std::optional<std::wstring> directory = wide(lpDirectory);
            // A window handle keeps its meaning in 32 bits, sign-extended, on 64-bit Windows.
            HWND owner = reinterpret_cast<HWND>(static_cast<std::intptr_t>(hwnd));
            // The window's thread has COM initialised (Qt's windows platform does so), as the
            // shell's handlers expect.
            HINSTANCE result = ::ShellExecuteW(owner, pointerTo(operation), pointerTo(file),
                pointerTo(parameters), pointerTo(directory), nShowCmd);
            return reinterpret_cast<std::intptr_t>(result);
        } catch (...) {
            return outOfMemory;
        }
    }

} // namespace

// The shell's answer is final: ShellExecuteW has opened the address or failed.
std::intptr_t system::open(std::int32_t hwnd, const char *lpOperation, const char *lpFile,
    const char *lpParameters, const char *lpDirectory, int nShowCmd, const LateFailure &) noexcept
{
    return openWithShell(hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
}

} // namespace window::shell
