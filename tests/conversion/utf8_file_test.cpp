// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "conversion/os/file_system.h"
#include "conversion/stream.h"
#include "conversion/utf8_conversion.h"
#include "fake_streams.h"
#include "file_fixtures.h"
#include "test_texts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using testing_texts::PrintTo;

using conversion::UTF8_DecodeFromFile;
using conversion::UTF8_EncodeToFile;
using file_fixtures::readBytes;
using file_fixtures::snapshot;
using file_fixtures::TemporaryDirectory;
using file_fixtures::writeBytes;
using testing_streams::ScopedFaultyStreams;
using testing_texts::Alphabet;

namespace fs = std::filesystem;

const auto nameOfRow = [](const auto &row) { return testing_texts::rowName(row.param.name); };

constexpr std::string_view bom = "\xEF\xBB\xBF";

// The UTF-8 bytes of text, computed through ICU.
std::string utf8Of(std::u16string_view text)
{
    return conversion::toAnsi(testing_texts::oracleForm(text));
}

// The bytes that UTF8_EncodeToFile writes for text.
std::string fileBytesOf(std::u16string_view text) { return std::string(bom) + utf8Of(text); }

// UTF8_DecodeFromFile, failing the test where it does not return within seconds.
std::u16string decodePromptly(const std::u16string &path)
{
    auto task = std::make_shared<std::packaged_task<std::u16string()>>(
        [path] { return UTF8_DecodeFromFile(path); });
    std::future<std::u16string> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "UTF8_DecodeFromFile did not return within 10 s";
        return u"(blocked)";
    }
    return result.get();
}

// Sets up a directory for a row; a step that this platform cannot take skips the test.
using Prepare = std::function<void(const fs::path &dir)>;

void skipUnless(const std::string &error)
{
    if (!error.empty())
        GTEST_SKIP() << error;
}

const Prepare nothing = [](const fs::path &) {};

Prepare file(std::u16string name, std::string bytes)
{
    return [=](const fs::path &dir) {
        fs::path path;
        try {
            path = dir / file_fixtures::pathOf(name);
        } catch (const std::exception &error) {
            GTEST_SKIP() << error.what();
        }
        writeBytes(path, bytes);
    };
}

Prepare symlink(std::u16string name, std::u16string target, std::string targetBytes = {})
{
    return [=](const fs::path &dir) {
        if (!targetBytes.empty())
            writeBytes(dir / file_fixtures::pathOf(target), targetBytes);
        skipUnless(file_fixtures::createSymlink(
            dir / file_fixtures::pathOf(name), file_fixtures::pathOf(target)));
    };
}

Prepare junction(std::u16string name, std::u16string target)
{
    return [=](const fs::path &dir) {
        skipUnless(file_fixtures::createJunction(
            dir / file_fixtures::pathOf(name), dir / file_fixtures::pathOf(target)));
    };
}

Prepare directory(std::u16string name)
{
    return [=](const fs::path &dir) {
        skipUnless(file_fixtures::createDirectory(dir / file_fixtures::pathOf(name)));
    };
}

Prepare fifo(std::u16string name)
{
    return [=](const fs::path &dir) {
        skipUnless(file_fixtures::createFifo(dir / file_fixtures::pathOf(name)));
    };
}

// Skips where names are UTF-16 units but the file system cannot hold this one.
Prepare nameHeld(std::u16string name)
{
    return [=](const fs::path &dir) {
        if (file_fixtures::namesAreUtf16Units())
            skipUnless(file_fixtures::probeName(dir, name));
    };
}

Prepare both(Prepare first, Prepare second)
{
    return [=](const fs::path &dir) {
        first(dir);
        if (!testing::Test::IsSkipped())
            second(dir);
    };
}

struct SaveCase
{
    const char *name;
    std::u16string text;
    Prepare prepare;
    std::u16string path;
    // The file that appears on success, by its name in the directory, and its bytes.
    bool saved;
    std::u16string createdName;
    std::string bytes;
};

class Utf8EncodeToFile : public testing::TestWithParam<SaveCase>
{
};

// Whatever the outcome, the directory changes only by the new file: what stood at the path
// stays as it was and no temporary file is left.
TEST_P(Utf8EncodeToFile, CreatesOnlyANewFile)
{
    const SaveCase &row = GetParam();
    const TemporaryDirectory dir;
    row.prepare(dir.path());
    if (IsSkipped())
        return;
    std::map<std::u16string, std::string> expected = snapshot(dir.path());
    if (row.saved)
        expected[row.createdName] = "file " + row.bytes;

    EXPECT_EQ(UTF8_EncodeToFile(row.text, dir.text(row.path)), row.saved);
    EXPECT_EQ(snapshot(dir.path()), expected);
}

const std::string oldBytes = "old \xC3\xA4 bytes";

std::vector<SaveCase> saveCases()
{
    return {
        { "umlauts", u"\u00E4\u00F6\u00FC", nothing, u"new.txt", true, u"new.txt",
            "\xEF\xBB\xBF\xC3\xA4\xC3\xB6\xC3\xBC" },
        { "text-starting-with-byte-order-mark", u"\uFEFFa", nothing, u"new.txt", true, u"new.txt",
            "\xEF\xBB\xBF\xEF\xBB\xBF"
            "a" },
        { "line-break-kept-none-added", u"a\r\nb\n", nothing, u"new.txt", true, u"new.txt",
            "\xEF\xBB\xBF"
            "a\r\nb\n" },
        { "non-ascii-file-name", u"x", nothing, u"\u00E4\U0001F600.txt", true,
            u"\u00E4\U0001F600.txt", "\xEF\xBB\xBFx" },
        { "empty-text", u"", nothing, u"new.txt", false, {}, {} },
        { "existing-file", u"\u00E4", file(u"old.txt", oldBytes), u"old.txt", false, {}, {} },
        { "existing-empty-file", u"\u00E4", file(u"old.txt", ""), u"old.txt", false, {}, {} },
        { "symlink-to-file", u"\u00E4", symlink(u"link", u"old.txt", oldBytes), u"link", false, {},
            {} },
        { "dangling-symlink", u"\u00E4", symlink(u"link", u"missing.txt"), u"link", false, {}, {} },
        { "junction", u"\u00E4", both(directory(u"sub"), junction(u"link", u"sub")), u"link", false,
            {}, {} },
        { "dangling-junction", u"\u00E4", junction(u"link", u"missing"), u"link", false, {}, {} },
        { "directory", u"\u00E4", directory(u"sub"), u"sub", false, {}, {} },
        { "parent-missing", u"\u00E4", nothing, u"missing/new.txt", false, {}, {} },
        { "parent-is-file", u"\u00E4", file(u"plain", oldBytes), u"plain/new.txt", false, {}, {} },
        { "trailing-slash", u"\u00E4", nothing, u"new/", false, {}, {} },
        { "empty-path", u"\u00E4", nothing, u"", false, {}, {} },
        // Windows names are UTF-16 units: a lone surrogate names exactly one file there. POSIX
        // names are bytes, and written with U+FFFD in its place the surrogate would name
        // another file.
        { "lone-surrogate-in-path", u"\u00E4", nameHeld(u"a\xD800.txt"), u"a\xD800.txt",
            file_fixtures::namesAreUtf16Units(), u"a\xD800.txt", "\xEF\xBB\xBF\xC3\xA4" },
        { "nul-in-path", u"\u00E4", nothing, std::u16string(u"a\0b", 3), false, {}, {} },
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8EncodeToFile, testing::ValuesIn(saveCases()), nameOfRow);

struct LoadCase
{
    const char *name;
    Prepare prepare;
    std::u16string path;
    std::u16string text;
};

class Utf8DecodeFromFile : public testing::TestWithParam<LoadCase>
{
};

TEST_P(Utf8DecodeFromFile, ReadsRegularFilesOnlyAndPromptly)
{
    const TemporaryDirectory dir;
    GetParam().prepare(dir.path());
    if (IsSkipped())
        return;
    EXPECT_EQ(decodePromptly(dir.text(GetParam().path)), GetParam().text);
}

const LoadCase loadCases[] = {
    { "with-byte-order-mark", file(u"f", "\xEF\xBB\xBF\xC3\xA4"), u"f", u"\u00E4" },
    { "without-byte-order-mark", file(u"f", "\xC3\xA4"), u"f", u"\u00E4" },
    { "byte-order-mark-only", file(u"f", "\xEF\xBB\xBF"), u"f", u"" },
    { "byte-order-mark-twice", file(u"f", "\xEF\xBB\xBF\xEF\xBB\xBF"), u"f", u"\uFEFF" },
    { "byte-order-mark-later", file(u"f", "a\xEF\xBB\xBF"), u"f", u"a\uFEFF" },
    { "empty-file", file(u"f", ""), u"f", u"" },
    { "ill-formed", file(u"f", "a\xC3\xFF"), u"f", u"a\uFFFD\uFFFD" },
    { "embedded-nul", file(u"f", std::string("a\0b", 3)), u"f", std::u16string(u"a\0b", 3) },
    { "non-ascii-file-name", file(u"\u00E4\U0001F600", "x"), u"\u00E4\U0001F600", u"x" },
    { "symlink-to-file", symlink(u"link", u"f", "\xC3\xA4"), u"link", u"\u00E4" },
    { "missing-file", nothing, u"missing", u"" },
    { "empty-path", nothing, u"", u"" },
    { "directory", directory(u"sub"), u"sub", u"" },
    { "junction-to-directory", both(directory(u"sub"), junction(u"link", u"sub")), u"link", u"" },
    { "fifo", fifo(u"pipe"), u"pipe", u"" },
    { "symlink-to-fifo", both(fifo(u"pipe"), symlink(u"link", u"pipe")), u"link", u"" },
    { "dangling-symlink", symlink(u"link", u"missing"), u"link", u"" },
    // The file that the path would name with U+FFFD in place of the surrogate stays unread.
    { "lone-surrogate-in-path", file(u"a\uFFFD", "x"), u"a\xD800", u"" },
    // Only where names are UTF-16 units can a file have a lone surrogate in its name.
    { "lone-surrogate-in-file-name", both(nameHeld(u"a\xD800"), file(u"a\xD800", "x")), u"a\xD800",
        u"x" },
    { "nul-in-path", file(u"a", "x"), std::u16string(u"a\0b", 3), u"" },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8DecodeFromFile, testing::ValuesIn(loadCases), nameOfRow);

class Utf8FileDevice : public testing::TestWithParam<file_fixtures::DevicePath>
{
};

// A device (/dev/zero, NUL, CON, a pipe) is no file: reading gives the empty text at once,
// and saving gives false.
TEST_P(Utf8FileDevice, IsNeitherReadNorWritten)
{
    const TemporaryDirectory dir;
    const std::shared_ptr<void> device = GetParam().prepare();
    const std::u16string path = GetParam().path(dir.path());
    EXPECT_EQ(decodePromptly(path), u"");
    EXPECT_FALSE(UTF8_EncodeToFile(u"\u00E4", path));
    EXPECT_EQ(snapshot(dir.path()), (std::map<std::u16string, std::string>()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8FileDevice, testing::ValuesIn(file_fixtures::devicePaths()), nameOfRow);

// Names that Windows takes for devices, with or without an extension: no file is created
// under them, whatever a Windows version makes of them.
TEST(Utf8EncodeToFile, ReservedDeviceNamesGiveFalse)
{
    const std::vector<std::u16string> names = file_fixtures::reservedNames();
    if (names.empty())
        GTEST_SKIP() << "this platform reserves no file names for devices";
    const TemporaryDirectory dir;
    for (const std::u16string &name : names) {
        EXPECT_FALSE(UTF8_EncodeToFile(u"\u00E4", dir.text(name))) << testing::PrintToString(name);
        EXPECT_EQ(snapshot(dir.path()), (std::map<std::u16string, std::string>()))
            << testing::PrintToString(name);
    }
}

// A path far longer than the 260 units of Windows' ordinary limit, in a directory whose own
// path is longer than that too. Windows opens such paths only in their \\?\ form; Wine has no
// such limit, so there this test passes either way, and the rules that build that form are
// checked on every platform by the tests of the path rules.
TEST(Utf8EncodeToFile, LongPathIsSavedAndRead)
{
    const TemporaryDirectory dir;
    const std::u16string outer(120, u'o');
    const std::u16string inner(100, u'\u00E4');
    const std::u16string name = std::u16string(200, u'n') + u".txt";
    ASSERT_EQ(file_fixtures::createDirectory(dir.path() / file_fixtures::pathOf(outer)), "");
    ASSERT_EQ(file_fixtures::createDirectory(
                  dir.path() / file_fixtures::pathOf(outer) / file_fixtures::pathOf(inner)),
        "");
    const std::u16string separator(1, static_cast<char16_t>(fs::path::preferred_separator));
    const std::u16string path = dir.text(outer + separator + inner + separator + name);
    ASSERT_GT(path.size(), 420u);

    EXPECT_TRUE(UTF8_EncodeToFile(u"\u00E4\u00F6\u00FC", path));
    EXPECT_FALSE(UTF8_EncodeToFile(u"x", path));
    EXPECT_EQ(decodePromptly(path), u"\u00E4\u00F6\u00FC");
    const std::map<std::u16string, std::string> expected = {
        { outer, "directory" },
        { outer + u"/" + inner, "directory" },
        { outer + u"/" + inner + u"/" + name, "file " + fileBytesOf(u"\u00E4\u00F6\u00FC") },
    };
    EXPECT_EQ(snapshot(dir.path()), expected);
}

TEST(Utf8DecodeFromFile, FileTooLargeForMemoryGivesTheEmptyText)
{
    const TemporaryDirectory dir;
    // Sparse, so it takes no room on disk.
    skipUnless(file_fixtures::createSparseFile(
        dir.path() / "huge", "\xEF\xBB\xBF", std::uint64_t { 1 } << 42));
    if (IsSkipped())
        return;
    EXPECT_EQ(decodePromptly(dir.text(u"huge")), u"");
}

struct RoundTripCase
{
    const char *name;
    Alphabet alphabet;
    std::size_t length;
    std::uint32_t seeds;
};

class Utf8FileRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(Utf8FileRoundTrip, GivesTheTextBackExactly)
{
    const TemporaryDirectory dir;
    for (std::uint32_t seed = 1; seed <= GetParam().seeds; ++seed) {
        const std::u16string text =
            testing_texts::randomText(GetParam().alphabet, GetParam().length, seed);
        const std::string name = "text-" + std::to_string(seed);
        const std::u16string path = dir.text(std::u16string(name.begin(), name.end()));
        ASSERT_TRUE(UTF8_EncodeToFile(text, path)) << "seed " << seed;
        ASSERT_EQ(readBytes(dir.path() / name), fileBytesOf(text)) << "seed " << seed;
        ASSERT_EQ(UTF8_DecodeFromFile(path), text) << "seed " << seed;
    }
}

const RoundTripCase roundTripCases[] = {
    { "ascii", Alphabet::Ascii, 1000, 10 },
    { "latin-1", Alphabet::Latin1, 1000, 10 },
    { "bmp", Alphabet::Bmp, 1000, 10 },
    { "surrogate-pairs", Alphabet::Astral, 1000, 10 },
    // About 50 MB of UTF-8, nearly all of it three-byte sequences.
    { "fifty-megabytes", Alphabet::Bmp, std::size_t { 1 } << 24, 1 },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8FileRoundTrip, testing::ValuesIn(roundTripCases), nameOfRow);

TEST(Utf8FileRoundTrip, EveryByteCharacterSurvives)
{
    const TemporaryDirectory dir;
    std::u16string text;
    for (int value = 1; value < 256; ++value)
        text += conversion::fromAnsi(std::string(1, static_cast<char>(value)));
    ASSERT_TRUE(UTF8_EncodeToFile(text, dir.text(u"all")));
    EXPECT_EQ(UTF8_DecodeFromFile(dir.text(u"all")), text);
}

// Several writers race for one new path: the file holds the whole text of the one that got
// true, and no temporary file of the others is left.
TEST(Utf8EncodeToFile, RacingWritersCreateTheFileOnce)
{
    constexpr int writers = 8;
    std::vector<std::u16string> texts;
    for (int writer = 0; writer < writers; ++writer)
        texts.push_back(
            testing_texts::randomText(Alphabet::Bmp, 100000, static_cast<std::uint32_t>(writer)));

    for (int round = 0; round < 10; ++round) {
        const TemporaryDirectory dir;
        const std::u16string path = dir.text(u"race.txt");
        std::vector<char> saved(writers, 0);
        // All writers start together. Not std::latch: the atomic wait behind it in the
        // MinGW build's standard library can miss a wake-up and leave the writers waiting.
        std::mutex gate;
        std::condition_variable opened;
        int waiting = writers;
        std::vector<std::thread> threads;
        for (int writer = 0; writer < writers; ++writer)
            threads.emplace_back([&, writer] {
                {
                    std::unique_lock lock(gate);
                    if (--waiting == 0)
                        opened.notify_all();
                    else
                        opened.wait(lock, [&] { return waiting == 0; });
                }
                saved[static_cast<std::size_t>(writer)] =
                    UTF8_EncodeToFile(texts[static_cast<std::size_t>(writer)], path) ? 1 : 0;
            });
        for (std::thread &thread : threads)
            thread.join();

        ASSERT_EQ(std::count(saved.begin(), saved.end(), 1), 1) << "round " << round;
        const auto winner =
            static_cast<std::size_t>(std::find(saved.begin(), saved.end(), 1) - saved.begin());
        const std::map<std::u16string, std::string> expected = { { u"race.txt",
            "file " + fileBytesOf(texts[winner]) } };
        ASSERT_EQ(snapshot(dir.path()), expected) << "round " << round;
    }
}

// Writes to new files fail as on a full disk once the limit is reached.
class WriteLimit
{
public:
    explicit WriteLimit(std::size_t limit) { conversion::file_system::setWriteLimit(limit); }
    ~WriteLimit() { conversion::file_system::setWriteLimit(std::nullopt); }
    WriteLimit(const WriteLimit &) = delete;
    WriteLimit &operator=(const WriteLimit &) = delete;
};

struct WriteFailureCase
{
    const char *name;
    // How many bytes of the file get written before the disk is full.
    std::size_t limit;
    bool saved;
};

class Utf8EncodeToFileWriteFailure : public testing::TestWithParam<WriteFailureCase>
{
};

TEST_P(Utf8EncodeToFileWriteFailure, LeavesNothingBehind)
{
    const TemporaryDirectory dir;
    const std::u16string text = testing_texts::randomText(Alphabet::Bmp, 100000, 1);
    const WriteLimit limit(GetParam().limit);
    EXPECT_EQ(UTF8_EncodeToFile(text, dir.text(u"new.txt")), GetParam().saved);
    std::map<std::u16string, std::string> expected;
    if (GetParam().saved)
        expected[u"new.txt"] = "file " + fileBytesOf(text);
    EXPECT_EQ(snapshot(dir.path()), expected);
}

const std::size_t fileSize =
    fileBytesOf(testing_texts::randomText(Alphabet::Bmp, 100000, 1)).size();

const WriteFailureCase writeFailureCases[] = {
    { "disk-already-full", 0, false },
    { "full-within-byte-order-mark", 2, false },
    { "full-after-byte-order-mark", 3, false },
    { "full-half-way", fileSize / 2, false },
    { "full-one-byte-short", fileSize - 1, false },
    { "exactly-enough-room", fileSize, true },
};

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8EncodeToFileWriteFailure, testing::ValuesIn(writeFailureCases), nameOfRow);

// A real file system that runs full.
TEST(Utf8EncodeToFile, FullFileSystemLeavesNothingBehind)
{
    const TemporaryDirectory dir;
    skipUnless(file_fixtures::mountSmallFileSystem(dir.path()));
    if (IsSkipped())
        return;

    EXPECT_TRUE(UTF8_EncodeToFile(u"\u00E4", dir.text(u"small.txt")));
    EXPECT_FALSE(UTF8_EncodeToFile(
        testing_texts::randomText(Alphabet::Bmp, 100000, 1), dir.text(u"large.txt")));
    const std::map<std::u16string, std::string> expected = { { u"small.txt",
        "file \xEF\xBB\xBF\xC3\xA4" } };
    EXPECT_EQ(snapshot(dir.path()), expected);
    file_fixtures::unmountSmallFileSystem(dir.path());
}

TEST(Utf8EncodeToFile, DrivesTheStreamInOrder)
{
    const TemporaryDirectory dir;
    const ScopedFaultyStreams streams;
    EXPECT_TRUE(UTF8_EncodeToFile(u"\u00E4", dir.text(u"new.txt")));
    const std::vector<std::string> expected = { "Charset UTF-8", "Mode 3", "Type 2", "Open",
        "WriteText", "Flush", "SaveToFile", "Close" };
    EXPECT_EQ(streams.log(), expected);
}

TEST(Utf8DecodeFromFile, DrivesTheStreamInOrder)
{
    const TemporaryDirectory dir;
    writeBytes(dir.path() / "f", "\xEF\xBB\xBF\xC3\xA4");
    const ScopedFaultyStreams streams;
    EXPECT_EQ(UTF8_DecodeFromFile(dir.text(u"f")), u"\u00E4");
    const std::vector<std::string> expected = { "Charset utf-8", "Mode 3", "Type 2", "Open",
        "LoadFromFile", "Position 0", "ReadText", "Close" };
    EXPECT_EQ(streams.log(), expected);
}

struct FileFallbackCase
{
    const char *name;
    std::set<std::string> failing;
    bool componentMissing;
    bool saved;
    // What UTF8_EncodeToFile leaves at the path: nothing, or the whole file.
    bool fileLeft;
    std::u16string loaded;
};

class Utf8FileFallback : public testing::TestWithParam<FileFallbackCase>
{
};

// Saves "ä" to a new path and reads back a file that holds "ä", with the row's members failing.
TEST_P(Utf8FileFallback, GivesTheDefinedResult)
{
    const FileFallbackCase &row = GetParam();
    const TemporaryDirectory dir;
    writeBytes(dir.path() / "old.txt", "\xEF\xBB\xBF\xC3\xA4");
    const ScopedFaultyStreams streams(row.failing, row.componentMissing);

    EXPECT_EQ(UTF8_EncodeToFile(u"\u00E4", dir.text(u"new.txt")), row.saved);
    std::map<std::u16string, std::string> expected = { { u"old.txt",
        "file \xEF\xBB\xBF\xC3\xA4" } };
    if (row.fileLeft)
        expected[u"new.txt"] = expected[u"old.txt"];
    EXPECT_EQ(snapshot(dir.path()), expected);
    EXPECT_EQ(UTF8_DecodeFromFile(dir.text(u"old.txt")), row.loaded);
}

const FileFallbackCase fileFallbackCases[] = {
    { "component-missing", {}, true, false, false, u"" },
    { "open-fails", { "Open" }, false, false, false, u"" },
    { "charset-fails", { "Charset" }, false, false, false, u"\u00E4" },
    // A stream that did not take the whole text saves nothing.
    { "write-text-fails", { "WriteText" }, false, false, false, u"\u00E4" },
    { "flush-fails", { "Flush" }, false, false, false, u"\u00E4" },
    { "save-fails", { "SaveToFile" }, false, false, false, u"\u00E4" },
    { "load-fails", { "LoadFromFile" }, false, true, true, u"" },
    { "read-text-fails", { "ReadText" }, false, true, true, u"" },
    // Position 0 is where loading leaves the stream anyway.
    { "position-fails", { "Position" }, false, true, true, u"\u00E4" },
    // The complete file stays; only the report is false.
    { "close-fails", { "Close" }, false, false, true, u"\u00E4" },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8FileFallback, testing::ValuesIn(fileFallbackCases), nameOfRow);

TEST(StreamFiles, LoadingKeepsTheContentWhenTheFileCannotBeRead)
{
    conversion::Stream stream;
    stream.Open();
    stream.WriteText(u"a");
    EXPECT_THROW(stream.LoadFromFile(u"/nonexistent/file"), conversion::StreamError);
    stream.Position(0);
    EXPECT_EQ(stream.ReadText(), u"a");
}

TEST(StreamFiles, LoadedByteOrderMarkIsDroppedOnlyFromUtf8Text)
{
    const TemporaryDirectory dir;
    writeBytes(dir.path() / "f", "\xEF\xBB\xBF\xC3\xA4");
    conversion::Stream stream;
    stream.Open();
    stream.LoadFromFile(dir.text(u"f"));
    EXPECT_EQ(stream.Position(), 0u);
    stream.Charset(u"x-ansi");
    EXPECT_EQ(stream.ReadText(), u"\u00EF\u00BB\u00BF\u00C3\u00A4");
    stream.Position(0);
    stream.Charset(u"UTF-8");
    EXPECT_EQ(stream.ReadText(), u"\u00E4");
}

} // namespace
