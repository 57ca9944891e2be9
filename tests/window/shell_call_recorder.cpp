// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// What the Windows shell started: writes call.txt into its working directory, in UTF-16LE,
// with '\n' after each line: the working directory, the show command it was started with (-1
// for none), then its arguments. The file appears whole, under its name only once written.
#include <string>
// <shellapi.h> needs what <windows.h> declares.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

int main()
{
    std::wstring record;
    wchar_t directory[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, directory);
    record.append(directory, length).push_back(L'\n');

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const bool shown = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;
    record.append(std::to_wstring(shown ? int { startup.wShowWindow } : -1)).push_back(L'\n');

    int count = 0;
    if (wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            record.append(arguments[i]).push_back(L'\n');
        LocalFree(arguments);
    }

    HANDLE file = CreateFileW(
        L"call.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(record.size() * sizeof(wchar_t));
    const bool ok = WriteFile(file, record.data(), bytes, &written, nullptr) && written == bytes;
    CloseHandle(file);
    return ok && MoveFileW(L"call.tmp", L"call.txt") ? 0 : 1;
}
