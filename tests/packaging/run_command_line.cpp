// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT
// Runs a command line exactly as Windows' deployment tools run an uninstall entry's command:
// CreateProcessW with the line as it stands, then waits for that process and ends with its exit
// code. The line comes from a file in UTF-16 (little-endian, with or without a byte order mark),
// so that no shell, Wine's included, parses or quotes it on the way.
// Usage: run_command_line.exe FILE; exit codes 120..124 say that the runner itself failed.
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 120;
    HANDLE file =
        ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 121;
    std::wstring line(32768, L'\0');
    DWORD read = 0;
    const BOOL done = ::ReadFile(
        file, line.data(), static_cast<DWORD>((line.size() - 1) * sizeof(wchar_t)), &read, nullptr);
    ::CloseHandle(file);
    if (!done)
        return 122;
    line.resize(read / sizeof(wchar_t));
    if (!line.empty() && line.front() == L'\xFEFF')
        line.erase(0, 1);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
        line.pop_back();
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 123;
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 124;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
