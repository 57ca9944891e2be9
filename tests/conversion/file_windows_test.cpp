// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// What the Windows file layer promises beyond the contract that every platform meets: a
// process killed in the middle of a save leaves nothing behind.
#include "conversion/utf8_conversion.h"
#include "file_fixtures.h"
#include "test_texts.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

using file_fixtures::TemporaryDirectory;

// The path that the child process saves to.
constexpr wchar_t pathVariable[] = L"UTF8K_SAVE_PATH_OF_CHILD";

// About 200 MB of UTF-8: long enough to write that the test below catches the save in the
// middle.
constexpr std::size_t hugeLength = std::size_t { 100 } << 20;

// Runs only as the child process of the test below.
TEST(Utf8EncodeToFileChild, DISABLED_SavesAHugeText)
{
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetEnvironmentVariableW(pathVariable, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        GTEST_SKIP() << "runs only as the child process of KilledWhileSavingLeavesNothingBehind";
    path.resize(length);
    EXPECT_TRUE(conversion::UTF8_EncodeToFile(
        std::u16string(hugeLength, u'\u00E4'), std::u16string(path.begin(), path.end())));
}

TEST(Utf8EncodeToFile, KilledWhileSavingLeavesNothingBehind)
{
    const TemporaryDirectory dir;
    const std::u16string target = dir.text(u"new.txt");
    ASSERT_TRUE(::SetEnvironmentVariableW(
        pathVariable, std::wstring(target.begin(), target.end()).c_str()));
    std::wstring program(32768, L'\0');
    program.resize(
        ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    std::wstring command = L"\"" + program
        + L"\" --gtest_also_run_disabled_tests "
          L"--gtest_filter=Utf8EncodeToFileChild.DISABLED_SavesAHugeText";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child {};
    ASSERT_TRUE(::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
        nullptr, nullptr, &startup, &child));
    ::SetEnvironmentVariableW(pathVariable, nullptr);

    // The child is killed as soon as its temporary file stands in the directory.
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!std::filesystem::is_empty(dir.path())) {
            started = true;
            break;
        }
        if (::WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0)
            break;
        ::Sleep(1);
    }
    ::TerminateProcess(child.hProcess, 99);
    ::WaitForSingleObject(child.hProcess, 30000);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(child.hProcess, &exitCode);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);

    ASSERT_TRUE(started) << "the child ended (exit code " << exitCode
                         << ") before its file appeared";
    const std::map<std::u16string, std::string> entries = file_fixtures::snapshot(dir.path());
    if (exitCode != 99) {
        // The save ended before the kill: then the file is whole.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->first, u"new.txt");
        EXPECT_EQ(entries.begin()->second.size(), 5u + 3u + hugeLength * 2);
        GTEST_SKIP() << "the child finished its save before it was killed";
    }
    EXPECT_EQ(entries, (std::map<std::u16string, std::string>()));
}

} // namespace
