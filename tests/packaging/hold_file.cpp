// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT
// Holds a file open as another program would, reading and letting others read but not delete
// it, so that an uninstaller meets a file that it cannot remove. Writes "held" once the file is
// open and holds it until the file STOP exists (or for two minutes at most).
// Usage: hold_file.exe FILE STOP; exit code 1 where the file cannot be opened.
#include <cstdio>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return 1;
    HANDLE file =
        ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    for (int i = 0; i < 1200 && ::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(100);
    ::CloseHandle(file);
    return 0;
}
