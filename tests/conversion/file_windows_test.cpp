// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// What the Windows file layer promises beyond the contract that every platform meets: a
// process killed in the middle of a save leaves nothing in the way of the next one, a live
// writer's temporary file is never touched, a saved file is an ordinary one, and a named pipe
// is never opened, whatever form its path takes, while a file is reached in each of them.
#include "conversion/os/file_system_windows.h"
#include "conversion/utf8_conversion.h"
#include "file_fixtures.h"
#include "test_texts.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <windows.h>

namespace {

using testing_texts::PrintTo;

using conversion::UTF8_DecodeFromFile;
using conversion::UTF8_EncodeToFile;
using file_fixtures::TemporaryDirectory;

const auto nameOfRow = [](const auto &row) { return testing_texts::rowName(row.param.name); };

// The path that the child process saves to, and "rename" where it saves as on a volume without
// hard links.
constexpr wchar_t pathVariable[] = L"UTF8K_SAVE_PATH_OF_CHILD";
constexpr wchar_t wayVariable[] = L"UTF8K_SAVE_WAY_OF_CHILD";

// About 200 MB of UTF-8: long enough to write that the tests below catch the save in the
// middle.
constexpr std::size_t hugeLength = std::size_t { 100 } << 20;
constexpr std::size_t hugeFileSize = 5 + 3 + hugeLength * 2;

// Makes createNewFile save through a renamed temporary file while the object lives.
class RenamedTemporaryFiles
{
public:
    RenamedTemporaryFiles() { conversion::file_system::setHardLinksAllowed(false); }
    ~RenamedTemporaryFiles() { conversion::file_system::setHardLinksAllowed(true); }
    RenamedTemporaryFiles(const RenamedTemporaryFiles &) = delete;
    RenamedTemporaryFiles &operator=(const RenamedTemporaryFiles &) = delete;
};

std::wstring variable(const wchar_t *name)
{
    std::wstring value(32768, L'\0');
    const DWORD length =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

// Runs only as the child process of the tests below.
TEST(Utf8EncodeToFileChild, DISABLED_SavesAHugeText)
{
    const std::wstring path = variable(pathVariable);
    if (path.empty())
        GTEST_SKIP() << "runs only as the child process of the tests that kill or watch a writer";
    std::optional<RenamedTemporaryFiles> renamed;
    if (variable(wayVariable) == L"rename")
        renamed.emplace();
    EXPECT_TRUE(UTF8_EncodeToFile(
        std::u16string(hugeLength, u'\u00E4'), std::u16string(path.begin(), path.end())));
}

// A child process of this test program that saves a huge text to target.
class SavingChild
{
public:
    SavingChild(const std::u16string &target, bool renaming)
    {
        ::SetEnvironmentVariableW(pathVariable, std::wstring(target.begin(), target.end()).c_str());
        ::SetEnvironmentVariableW(wayVariable, renaming ? L"rename" : nullptr);
        std::wstring program(32768, L'\0');
        program.resize(
            ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
        std::wstring command = L"\"" + program
            + L"\" --gtest_also_run_disabled_tests "
              L"--gtest_filter=Utf8EncodeToFileChild.DISABLED_SavesAHugeText";
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        m_started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
            nullptr, nullptr, &startup, &m_child);
        ::SetEnvironmentVariableW(pathVariable, nullptr);
        ::SetEnvironmentVariableW(wayVariable, nullptr);
    }
    ~SavingChild()
    {
        if (!m_started)
            return;
        kill();
        ::CloseHandle(m_child.hThread);
        ::CloseHandle(m_child.hProcess);
    }
    SavingChild(const SavingChild &) = delete;
    SavingChild &operator=(const SavingChild &) = delete;

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool running() const
    {
        return ::WaitForSingleObject(m_child.hProcess, 0) == WAIT_TIMEOUT;
    }

    // Waits until something stands in dir: true once it does, false where the child ended first.
    [[nodiscard]] bool waitForFileIn(const std::filesystem::path &dir) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!std::filesystem::is_empty(dir))
                return true;
            if (!running())
                return false;
            ::Sleep(1);
        }
        return false;
    }

    // Ends the child at once with the exit code killedCode where it still runs; its exit code.
    DWORD kill()
    {
        ::TerminateProcess(m_child.hProcess, killedCode);
        return wait();
    }
    DWORD wait()
    {
        ::WaitForSingleObject(m_child.hProcess, 120000);
        DWORD exitCode = 0;
        ::GetExitCodeProcess(m_child.hProcess, &exitCode);
        return exitCode;
    }

    static constexpr DWORD killedCode = 99;

private:
    PROCESS_INFORMATION m_child {};
    bool m_started = false;
};

struct SaveWayCase
{
    const char *name;
    bool renaming;
};

const SaveWayCase saveWayCases[] = {
    { "hard-link", false },
    { "renamed-temporary-file", true },
};

// Each test runs with createNewFile saving the row's way, in a directory of its own.
class Utf8EncodeToFileWay : public testing::TestWithParam<SaveWayCase>
{
protected:
    Utf8EncodeToFileWay()
    {
        if (GetParam().renaming)
            m_renamed.emplace();
    }

    const TemporaryDirectory m_dir;

private:
    std::optional<RenamedTemporaryFiles> m_renamed;
};

// The writer is killed as soon as its temporary file stands in the directory. A hard-linked
// temporary goes with its process; a renamed one stays until the next save takes it away.
TEST_P(Utf8EncodeToFileWay, KilledWriterLeavesNothingInTheWayOfTheNextSave)
{
    SavingChild child(m_dir.text(u"new.txt"), GetParam().renaming);
    ASSERT_TRUE(child.started());
    const bool started = child.waitForFileIn(m_dir.path());
    const DWORD exitCode = child.kill();

    ASSERT_TRUE(started) << "the child ended (exit code " << exitCode
                         << ") before its file appeared";
    const std::map<std::u16string, std::string> entries = file_fixtures::snapshot(m_dir.path());
    if (exitCode != SavingChild::killedCode) {
        // The save ended before the kill: then the file is whole.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->first, u"new.txt");
        EXPECT_EQ(entries.begin()->second.size(), hugeFileSize);
        GTEST_SKIP() << "the child finished its save before it was killed";
    }
    if (GetParam().renaming) {
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->first.substr(0, 5), u".new-");
    } else {
        EXPECT_EQ(entries, (std::map<std::u16string, std::string>()));
    }

    EXPECT_TRUE(UTF8_EncodeToFile(u"\u00E4", m_dir.text(u"new.txt")));
    const std::map<std::u16string, std::string> expected = { { u"new.txt",
        "file \xEF\xBB\xBF\xC3\xA4" } };
    EXPECT_EQ(file_fixtures::snapshot(m_dir.path()), expected);
}

// A save by renaming, which cleans the directory up first, while a writer of the row's way is
// in the middle of its own save into the same directory leaves that writer's temporary file
// alone: the writer completes its save.
TEST_P(Utf8EncodeToFileWay, LiveWriterCompletesItsSaveBesideAnother)
{
    SavingChild child(m_dir.text(u"new.txt"), GetParam().renaming);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForFileIn(m_dir.path()));

    {
        const RenamedTemporaryFiles renamed;
        EXPECT_TRUE(UTF8_EncodeToFile(u"\u00E4", m_dir.text(u"other.txt")));
    }
    const bool overlapped = child.running();
    const DWORD exitCode = child.wait();

    EXPECT_EQ(exitCode, 0u);
    const std::map<std::u16string, std::string> entries = file_fixtures::snapshot(m_dir.path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.begin()->first, u"new.txt");
    EXPECT_EQ(entries.begin()->second.size(), hugeFileSize);
    EXPECT_EQ(entries.rbegin()->first, u"other.txt");
    if (!overlapped)
        GTEST_SKIP() << "the child finished its save before the other one did";
}

// The temporary file is hidden while it is written; the saved file is not.
TEST_P(Utf8EncodeToFileWay, SavedFileIsAnOrdinaryFile)
{
    const std::u16string path = m_dir.text(u"new.txt");
    ASSERT_TRUE(UTF8_EncodeToFile(u"\u00E4", path));
    const DWORD attributes = ::GetFileAttributesW(std::wstring(path.begin(), path.end()).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED), 0u)
        << "attributes " << attributes;
    EXPECT_EQ(UTF8_DecodeFromFile(path), u"\u00E4");
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8EncodeToFileWay, testing::ValuesIn(saveWayCases), nameOfRow);

struct PipeCase
{
    const char *name;
    // The path that names the pipe, before its name.
    std::u16string prefix;
};

class Utf8FilePipe : public testing::TestWithParam<PipeCase>
{
};

// A pipe server waits with one instance. Neither routine opens the pipe, in whatever form its
// path comes, so the instance is still free for the client that comes later.
TEST_P(Utf8FilePipe, LeavesTheServersInstanceFree)
{
    const std::wstring name = L"utf8-pipe-" + std::to_wstring(std::random_device {}());
    const std::wstring pipe = L"\\\\.\\pipe\\" + name;
    const HANDLE server = ::CreateNamedPipeW(
        pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << "CreateNamedPipeW: " << ::GetLastError();
    const std::u16string path = GetParam().prefix + std::u16string(name.begin(), name.end());

    EXPECT_EQ(UTF8_DecodeFromFile(path), u"");
    EXPECT_FALSE(UTF8_EncodeToFile(u"\u00E4", path));

    const HANDLE client = ::CreateFileW(
        pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << "the instance is taken: error " << ::GetLastError();
    if (client != INVALID_HANDLE_VALUE)
        ::CloseHandle(client);
    ::CloseHandle(server);
}

const PipeCase pipeCases[] = {
    { "device-namespace", u"\\\\.\\pipe\\" },
    { "extended-form", u"\\\\?\\pipe\\" },
    { "extended-form-upper-case", u"\\\\?\\PIPE\\" },
    { "forward-slashes", u"//./pipe/" },
    { "through-global-root", u"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\" },
    { "global-alias", u"\\\\?\\Global\\pipe\\" },
    { "global-alias-upper-case", u"\\\\?\\GLOBAL\\PIPE\\" },
    { "global-root-session-devices", u"\\\\?\\GLOBALROOT\\??\\pipe\\" },
    { "global-root-dos-devices", u"\\\\?\\GLOBALROOT\\DosDevices\\pipe\\" },
    { "global-root-global-devices", u"\\\\?\\GLOBALROOT\\GLOBAL??\\pipe\\" },
    { "aliases-repeated-and-mixed",
        u"\\\\?\\global\\GlobalRoot\\DosDevices\\Global\\GLOBALROOT\\??\\Pipe\\" },
    { "device-namespace-global-alias", u"\\\\.\\Global\\pipe\\" },
    { "device-namespace-parent-of-a-drive", u"\\\\.\\C:\\..\\pipe\\" },
    { "extended-form-forward-slashes", u"//?/Global/pipe/" },
    { "global-alias-device-tree", u"\\\\?\\Global\\GLOBALROOT\\Device\\NamedPipe\\" },
    { "system-form", u"\\??\\pipe\\" },
    { "device-namespace-trailing-period", u"\\\\.\\pipe.\\" },
    { "device-namespace-dot", u"\\\\.\\.\\pipe\\" },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8FilePipe, testing::ValuesIn(pipeCases), nameOfRow);

struct FileSpellingCase
{
    const char *name;
    // What stands before a file's full path with its drive letter.
    std::u16string prefix;
};

class Utf8FileSpelling : public testing::TestWithParam<FileSpellingCase>
{
};

// A file reached through another form of its path is saved and read as by its plain path.
TEST_P(Utf8FileSpelling, ReachesTheFile)
{
    const TemporaryDirectory dir;
    const std::u16string plain = dir.text(u"f.txt");
    ASSERT_TRUE(plain.size() > 2 && plain[1] == u':') << testing::PrintToString(plain);
    const std::u16string path = GetParam().prefix + plain;

    EXPECT_TRUE(UTF8_EncodeToFile(u"\u00E4", path));
    EXPECT_EQ(UTF8_DecodeFromFile(path), u"\u00E4");
    EXPECT_EQ(UTF8_DecodeFromFile(plain), u"\u00E4");
}

// Wine 8 finds no drive through \\?\Global\ or \\?\GLOBALROOT\ (it has no object for its drive
// letters): that such paths of files get through only the tests of the path rules show.
const FileSpellingCase fileSpellingCases[] = {
    { "extended-form", u"\\\\?\\" },
    { "device-namespace", u"\\\\.\\" },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8FileSpelling, testing::ValuesIn(fileSpellingCases), nameOfRow);

} // namespace
