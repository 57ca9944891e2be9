// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT
// The MSI package's look for the running program: a custom action that Windows Installer calls
// before it changes anything. While a copy of the program announces itself (its named mutexes,
// in this session or in another one), installing, upgrading and removing end with an error
// (msiexec's exit code 1603) and leave everything as it is, instead of replacing or removing
// some files and not those in use.
#include <windows.h>
// After windows.h, whose types they use.
#include <msi.h>
#include <msiquery.h>

namespace {

// Whether the mutex exists: one that may not be opened (another user's) exists all the same.
bool mutexExists(const wchar_t *name)
{
    HANDLE handle = ::OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (handle) {
        ::CloseHandle(handle);
        return true;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckProgramNotRunning(MSIHANDLE install)
{
    if (!mutexExists(L"Local\\" UTF8K_RUNNING_MUTEX)
        && !mutexExists(L"Global\\" UTF8K_RUNNING_MUTEX))
        return ERROR_SUCCESS;
    // Shown in a window where the installation shows one, else written to the log (/l).
    MSIHANDLE record = ::MsiCreateRecord(1);
    if (record) {
        ::MsiRecordSetStringW(record, 0,
            UTF8K_PRODUCT_NAME L" läuft noch. Bitte schließen Sie das Programm "
                               L"(alle seine Fenster) und versuchen Sie es "
                               L"noch einmal.");
        ::MsiProcessMessage(
            install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONWARNING), record);
        ::MsiCloseHandle(record);
    }
    return ERROR_INSTALL_FAILURE;
}
