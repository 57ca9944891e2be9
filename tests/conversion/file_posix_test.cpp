// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The routines under conditions that only POSIX calls can set up: a memory limit, a process
// killed while it writes, paths longer than the kernel takes at once and pseudo-files.

#include "conversion/ansi_code_page.h"
#include "conversion/os/file_system.h"
#include "conversion/os/file_system_posix.h"
#include "conversion/stream.h"
#include "conversion/utf8_conversion.h"
#include "file_fixtures.h"
#include "test_texts.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using testing_texts::PrintTo;

using conversion::UTF8_Decode;
using conversion::UTF8_DecodeFromFile;
using conversion::UTF8_Encode;
using conversion::UTF8_EncodeToFile;
using file_fixtures::readBytes;
using file_fixtures::TemporaryDirectory;
using file_fixtures::textOf;
using testing_texts::Alphabet;

namespace fs = std::filesystem;

const auto nameOfRow = [](const auto &row) { return testing_texts::rowName(row.param.name); };

// Runs body in a child process and returns its wait status; the child ends with body's result.
int inChild(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 100;
        try {
            code = body();
        } catch (...) {
            code = 101;
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The address space this process maps now, in bytes.
std::size_t mappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE));
}

// Lets the process map only headroom bytes more than it maps now. The memory that earlier tests
// left free to the allocator is taken first (and never given back: the process ends soon), so
// that the limit counts.
bool limitAddressSpace(std::size_t headroom)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    if (::mallopt(M_MMAP_THRESHOLD, 1 << 20) != 1)
        return false;
    constexpr std::size_t block = std::size_t { 64 } << 10;
    for (std::size_t count = ::mallinfo2().fordblks / block + 16; count > 0; --count) {
        if (::malloc(block) == nullptr)
            return false;
    }
#endif
    const auto limit = static_cast<rlim_t>(mappedBytes() + headroom);
    const rlimit both { limit, limit };
    return ::setrlimit(RLIMIT_AS, &both) == 0;
}

// The bytes this process has read through system calls so far.
std::optional<std::size_t> bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::size_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return std::nullopt;
}

constexpr std::size_t mebibyte = std::size_t { 1 } << 20;

#ifdef UNDER_ADDRESS_SANITIZER
#define SKIP_UNDER_ADDRESS_SANITIZER()                                                             \
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory; no address-space limit "    \
                    "can be set"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

enum ConversionOutcome { Exact = 0, Unchanged = 1, Empty = 2, Other = 3, NoLimit = 4 };

// Converts input under a limit of headroom bytes and ends the process with the outcome.
[[noreturn]] void convertUnderLimit(
    bool encode, std::u16string input, const std::u16string &output, std::size_t headroom)
{
    const std::u16string original = input;
    if (!limitAddressSpace(headroom))
        ::_exit(NoLimit);
    const std::u16string result =
        encode ? UTF8_Encode(std::move(input)) : UTF8_Decode(std::move(input));
    if (result == output)
        ::_exit(Exact);
    if (result == original)
        ::_exit(Unchanged);
    ::_exit(result.empty() ? Empty : Other);
}

// Under a tight memory limit each conversion either completes or gives its input back; the
// limits range from too little for anything to enough for everything. Each runs in a process
// started afresh, where no memory that other tests left to the allocator eases the limit.
TEST(Utf8ConversionUnderMemoryLimit, GivesTheResultOrTheInputNeverLess)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // About 48 MB of UTF-8 and a form of twice that.
    const std::u16string text =
        testing_texts::randomText(Alphabet::Bmp, std::size_t { 1 } << 24, 3);
    const std::u16string form = UTF8_Encode(text);
    ASSERT_TRUE(testing_texts::same(form, testing_texts::oracleForm(text)));

    const auto resultOrInput = [](int status) {
        return WIFEXITED(status)
            && (WEXITSTATUS(status) == Exact || WEXITSTATUS(status) == Unchanged);
    };
    for (const bool encode : { true, false }) {
        const std::u16string &input = encode ? text : form;
        const std::u16string &output = encode ? form : text;
        EXPECT_EXIT(convertUnderLimit(encode, input, output, mebibyte),
            testing::ExitedWithCode(Unchanged), "")
            << "1 MiB to spare, encode " << encode;
        for (const std::size_t headroom : { 16u, 48u, 96u, 128u, 144u, 160u })
            EXPECT_EXIT(
                convertUnderLimit(encode, input, output, headroom * mebibyte), resultOrInput, "")
                << headroom << " MiB to spare, encode " << encode
                << " (exit code 2: the empty Text, 3: another)";
        EXPECT_EXIT(convertUnderLimit(encode, input, output, 512 * mebibyte),
            testing::ExitedWithCode(Exact), "")
            << "512 MiB to spare, encode " << encode;
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// Makes createNewFile write through a named temporary file while the object lives.
class NamedTemporaryFiles
{
public:
    NamedTemporaryFiles() { conversion::file_system::setUnnamedFilesAllowed(false); }
    ~NamedTemporaryFiles() { conversion::file_system::setUnnamedFilesAllowed(true); }
    NamedTemporaryFiles(const NamedTemporaryFiles &) = delete;
    NamedTemporaryFiles &operator=(const NamedTemporaryFiles &) = delete;
};

void killAtOnce(int) { ::raise(SIGKILL); }
void stopAtOnce(int) { ::raise(SIGSTOP); }

// A child process of the test, killed and reaped when the object goes unless it has ended.
class ChildProcess
{
public:
    explicit ChildProcess(pid_t pid)
        : m_pid(pid)
    {
    }
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    [[nodiscard]] int status() const { return m_status; }

    // Waits until the child stops or ends: true where it stopped.
    bool waitUntilStopped()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, WUNTRACED) != m_pid)
            return false;
        if (WIFSTOPPED(status))
            return true;
        m_status = status;
        m_pid = -1;
        return false;
    }
    // True once the child has ended; status() then gives its wait status.
    bool ended()
    {
        reap(WNOHANG);
        return m_pid <= 0;
    }
    // Kills the child where it still runs and waits for its end; its wait status.
    int kill()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        reap(0);
        return m_status;
    }

private:
    void reap(int options)
    {
        if (m_pid > 0 && ::waitpid(m_pid, &m_status, options) == m_pid)
            m_pid = -1;
    }

    pid_t m_pid;
    int m_status = 0;
};

// A child that saves text to path and stops itself in the middle of the write, once a
// megabyte of its file is written.
pid_t startStoppingWriter(const std::u16string &text, const std::u16string &path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Writing past the file size limit raises SIGXFSZ in the middle of the write.
        const rlimit size { mebibyte, mebibyte };
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0 || ::signal(SIGXFSZ, stopAtOnce) == SIG_ERR)
            ::_exit(10);
        ::_exit(UTF8_EncodeToFile(text, path) ? 11 : 12);
    }
    return child;
}

struct KilledWriterCase
{
    const char *name;
    bool namedTemporaryFile;
};

class Utf8EncodeToFileKilled : public testing::TestWithParam<KilledWriterCase>
{
};

// A writer killed with SIGKILL once a megabyte of its file is written. The unnamed file goes
// with the process; only the fallback through a named temporary file leaves that file behind.
// Either way the next save of the path succeeds and nothing else stands in its way.
TEST_P(Utf8EncodeToFileKilled, LeavesNothingInTheWay)
{
    const TemporaryDirectory dir;
    const std::u16string path = dir.text(u"text.txt");
    const std::u16string text =
        testing_texts::randomText(Alphabet::Bmp, std::size_t { 1 } << 21, 5);
    std::optional<NamedTemporaryFiles> named;
    if (GetParam().namedTemporaryFile)
        named.emplace();

    const int status = inChild([&] {
        // Writing past the file size limit raises SIGXFSZ in the middle of the write.
        const rlimit size { mebibyte, mebibyte };
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0 || ::signal(SIGXFSZ, killAtOnce) == SIG_ERR)
            return 10;
        return UTF8_EncodeToFile(text, path) ? 11 : 12;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    const std::vector<std::string> left = file_fixtures::namesIn(dir.path());
    if (GetParam().namedTemporaryFile) {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with(".new-")) << left[0];
    } else {
        EXPECT_EQ(left, std::vector<std::string>()) << "left behind: " << left.front();
    }

    // The next save into the directory takes away what the dead writer left.
    EXPECT_TRUE(UTF8_EncodeToFile(text, path));
    EXPECT_EQ(file_fixtures::namesIn(dir.path()), std::vector<std::string> { "text.txt" });
    EXPECT_TRUE(testing_texts::same(UTF8_DecodeFromFile(path), text));
}

const KilledWriterCase killedWriterCases[] = {
    { "unnamed-file", false },
    { "named-temporary-file", true },
};

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8EncodeToFileKilled, testing::ValuesIn(killedWriterCases), nameOfRow);

// A writer in the middle of its save through a named temporary file keeps that file while it
// lives, whatever other saves into the directory do meanwhile; once it is dead, the next save
// takes the file away.
TEST(Utf8EncodeToFileNamedTemporary, OfALiveWriterIsKeptOfADeadOneRemoved)
{
    const TemporaryDirectory dir;
    const NamedTemporaryFiles named;
    const std::u16string text =
        testing_texts::randomText(Alphabet::Bmp, std::size_t { 1 } << 21, 5);
    ChildProcess writer(startStoppingWriter(text, dir.text(u"text.txt")));
    ASSERT_TRUE(writer.waitUntilStopped())
        << "the writer did not stop in the middle of its save: status " << writer.status();
    const std::vector<std::string> temporary = file_fixtures::namesIn(dir.path());
    ASSERT_EQ(temporary.size(), 1u);

    EXPECT_TRUE(UTF8_EncodeToFile(u"\u00E4", dir.text(u"other.txt")));
    std::vector<std::string> expected = { temporary[0], "other.txt" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(file_fixtures::namesIn(dir.path()), expected);
    EXPECT_EQ(readBytes(dir.path() / temporary[0]).size(), mebibyte);

    writer.kill();
    EXPECT_TRUE(UTF8_EncodeToFile(u"\u00F6", dir.text(u"third.txt")));
    EXPECT_EQ(file_fixtures::namesIn(dir.path()),
        (std::vector<std::string> { "other.txt", "third.txt" }));
}

// Writers on threads of one process, each saving its own file into one directory through a
// named temporary file: each save cleans the directory up, and none takes away the temporary
// file of another that is still writing.
TEST(Utf8EncodeToFileNamedTemporary, WritersSideBySideAllSave)
{
    const TemporaryDirectory dir;
    const NamedTemporaryFiles named;
    constexpr int writers = 8;
    const std::u16string text = testing_texts::randomText(Alphabet::Bmp, 100000, 7);
    for (int round = 0; round < 5; ++round) {
        std::vector<char> saved(writers, 0);
        std::vector<std::thread> threads;
        for (int writer = 0; writer < writers; ++writer)
            threads.emplace_back([&, writer] {
                const std::string name = std::to_string(round) + "-" + std::to_string(writer);
                saved[static_cast<std::size_t>(writer)] =
                    UTF8_EncodeToFile(text, textOf(dir.path() / name)) ? 1 : 0;
            });
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(std::count(saved.begin(), saved.end(), 1), writers) << "round " << round;
    }
    EXPECT_EQ(file_fixtures::namesIn(dir.path()).size(), std::size_t { 5 * writers });
}

struct SaveWayCase
{
    const char *name;
    bool namedTemporaryFile;
};

class Utf8EncodeToFileWays : public testing::TestWithParam<SaveWayCase>
{
};

// Both ways of writing give the same results: a new file, an existing one kept, nothing left
// after a failed write.
TEST_P(Utf8EncodeToFileWays, CreateOnlyTheNewFile)
{
    std::optional<NamedTemporaryFiles> named;
    if (GetParam().namedTemporaryFile)
        named.emplace();
    const TemporaryDirectory dir;
    const std::u16string text = testing_texts::randomText(Alphabet::Bmp, 100000, 2);
    const std::string bytes = "\xEF\xBB\xBF" + conversion::toAnsi(testing_texts::oracleForm(text));

    ASSERT_TRUE(UTF8_EncodeToFile(text, dir.text(u"new.txt")));
    EXPECT_FALSE(UTF8_EncodeToFile(u"x", dir.text(u"new.txt")));
    conversion::file_system::setWriteLimit(bytes.size() / 2);
    EXPECT_FALSE(UTF8_EncodeToFile(text, dir.text(u"full.txt")));
    conversion::file_system::setWriteLimit(std::nullopt);
    EXPECT_EQ(file_fixtures::namesIn(dir.path()), std::vector<std::string> { "new.txt" });
    EXPECT_EQ(readBytes(dir.path() / "new.txt"), bytes);
}

const SaveWayCase saveWayCases[] = {
    { "unnamed-file", false },
    { "named-temporary-file", true },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8EncodeToFileWays, testing::ValuesIn(saveWayCases), nameOfRow);

struct LongPathCase
{
    const char *name;
    // Directories below the temporary one, each of a name of 200 bytes.
    int depth;
    std::size_t nameLength;
    // A symbolic link in place of the directory at this depth, 0 for none.
    int linkAt;
    std::string separator;
    // 600 slashes before the directory at this depth, 0 for none: they span byte 4095, where
    // the path is cut in two.
    int slashesAt = 0;
};

class Utf8FileLongPath : public testing::TestWithParam<LongPathCase>
{
};

// Creates the row's directories below dir by descriptors and returns the path of a file in the
// deepest one.
std::string makeDeepPath(const std::string &dir, const LongPathCase &row)
{
    int descriptor = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    std::string path = dir;
    for (int level = 1; level <= row.depth && descriptor >= 0; ++level) {
        const std::string name = std::to_string(level) + std::string(200, 'd');
        const std::string real = level == row.linkAt ? name + "-real" : name;
        if (::mkdirat(descriptor, real.c_str(), 0700) != 0
            || (real != name && ::symlinkat(real.c_str(), descriptor, name.c_str()) != 0))
            ADD_FAILURE() << "cannot create level " << level << ": " << std::strerror(errno);
        const int below = ::openat(descriptor, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(descriptor);
        descriptor = below;
        path += (level == row.slashesAt ? std::string(600, '/') : row.separator) + name;
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return path + row.separator + std::string(row.nameLength, 'f');
}

// Whatever path the save accepts, the load reads.
TEST_P(Utf8FileLongPath, RoundTrips)
{
    const TemporaryDirectory dir;
    const std::string path = makeDeepPath(dir.path().string(), GetParam());
    ASSERT_GE(path.size(), std::size_t { 4096 });
    const std::u16string text = u"\u00E4 long way down";

    ASSERT_TRUE(UTF8_EncodeToFile(text, textOf(path)));
    EXPECT_TRUE(testing_texts::same(UTF8_DecodeFromFile(textOf(path)), text));
    EXPECT_FALSE(UTF8_EncodeToFile(u"again", textOf(path)));
    EXPECT_TRUE(testing_texts::same(UTF8_DecodeFromFile(textOf(path)), text));
}

const LongPathCase longPathCases[] = {
    // The directory part is shorter than 4096 bytes, the whole path longer.
    { "name-crosses-the-limit", 19, 250, 0, "/" },
    { "directories-past-the-limit", 45, 20, 0, "/" },
    { "symbolic-link-on-the-way", 30, 20, 12, "/" },
    { "doubled-slashes", 30, 20, 0, "//" },
    { "slashes-across-the-cut", 30, 20, 0, "/", 19 },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8FileLongPath, testing::ValuesIn(longPathCases), nameOfRow);

// Pseudo-files report the size 0 and hold more: they are read to their end.
TEST(Utf8DecodeFromFile, PseudoFilesAreReadToTheirEnd)
{
    ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
    const std::u16string status = UTF8_DecodeFromFile(u"/proc/self/status");
    const std::string held = readBytes("/proc/self/status");
    ASSERT_FALSE(held.empty());
    // The figures in it change from one read to the next; its lines and names do not.
    const auto namesIn = [](const std::string &text) {
        std::vector<std::string> names;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            names.push_back(line.substr(0, line.find(':')));
        return names;
    };
    EXPECT_EQ(namesIn(conversion::toAnsi(status)), namesIn(held));
    EXPECT_EQ(status.substr(0, status.find(u'\n')), textOf(held.substr(0, held.find('\n'))));

    EXPECT_EQ(UTF8_DecodeFromFile(u"/proc/self/cmdline"), textOf(readBytes("/proc/self/cmdline")));
}

// /proc/self/pagemap reports the size 0 and holds eight bytes for every page of the address
// space, hundreds of gigabytes: a pseudo-file that large gives the empty Text after a few
// megabytes read. Each read runs in a child under a memory limit, so that a read that went on
// would fail there soon, having read far more, instead of taking the machine's memory.
class EndlessPseudoFile : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(fs::file_size("/proc/self/pagemap"), 0u);
        // Its reads take whole entries of eight bytes.
        char first[8] = {};
        const int descriptor = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0) << std::strerror(errno);
        ASSERT_EQ(::read(descriptor, first, sizeof first), 8) << std::strerror(errno);
        ::close(descriptor);
    }

    enum Outcome { Refused = 0, ReadOn = 1, NoFigures = 2, NoLimit = 3 };

    // Runs read in a child with 256 MiB to spare (none to set under AddressSanitizer); the
    // child's exit code tells whether read refused the file within 16 MiB read.
    static int readInChild(const std::function<bool()> &read)
    {
        return exitCode(inChild([&] {
#ifndef UNDER_ADDRESS_SANITIZER
            if (!limitAddressSpace(256 * mebibyte))
                return int { NoLimit };
#endif
            const std::optional<std::size_t> before = bytesRead();
            const bool refused = read();
            const std::optional<std::size_t> after = bytesRead();
            if (!before || !after)
                return int { NoFigures };
            return int { refused && *after - *before < 16 * mebibyte ? Refused : ReadOn };
        }));
    }
};

TEST_F(EndlessPseudoFile, GivesTheEmptyText)
{
    EXPECT_EQ(
        readInChild([] { return UTF8_DecodeFromFile(u"/proc/self/pagemap").empty(); }), Refused)
        << "1: not refused within 16 MiB read";
}

// Writing after such a file was loaded takes its bytes in first, and fails the same way.
TEST_F(EndlessPseudoFile, IsNotTakenInByAStream)
{
    EXPECT_EQ(readInChild([] {
        conversion::Stream stream;
        stream.Open();
        stream.LoadFromFile(u"/proc/self/pagemap");
        try {
            stream.WriteText(u"a");
        } catch (const conversion::StreamError &) {
            return true;
        }
        return false;
    }),
        Refused)
        << "1: not refused within 16 MiB read";
}

// The state of a process as /proc tells it: 'S' while it sleeps in a blocking call.
char stateOf(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

// A writer waits in open for a reader of its FIFO. Reading the FIFO's path gives the empty Text
// and leaves the writer waiting, unharmed, for the reader that comes later and gets its data.
TEST(Utf8DecodeFromFile, FifoLeavesAWaitingWriterWaiting)
{
    const TemporaryDirectory dir;
    const std::string fifo = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // The writer tells through this pipe that its open has returned.
    int opened[2] = { -1, -1 };
    ASSERT_EQ(::pipe2(opened, O_CLOEXEC), 0) << std::strerror(errno);
    constexpr std::string_view message = "delivered";
    ChildProcess writer(::fork());
    if (writer.pid() == 0) {
        const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const bool told = ::write(opened[1], "o", 1) == 1;
        const bool written = descriptor >= 0
            && ::write(descriptor, message.data(), message.size())
                == static_cast<ssize_t>(message.size());
        ::_exit(told && written ? 0 : 1);
    }
    ::close(opened[1]);
    const auto writerOpened = [&] {
        pollfd told { opened[0], POLLIN, 0 };
        return ::poll(&told, 1, 0) > 0;
    };
    ASSERT_GT(writer.pid(), 0);
    // Blocked in open, the writer sleeps; it sleeps nowhere else before it tells.
    for (int wait = 0; wait < 10000 && stateOf(writer.pid()) != 'S'; ++wait)
        ::usleep(1000);
    ASSERT_EQ(stateOf(writer.pid()), 'S');

    EXPECT_EQ(UTF8_DecodeFromFile(textOf(fifo)), u"");

    // A reader's open releases the writer at once: from then on the writer runs, until it has
    // told. Asleep and silent, it still waits in open, whoever would win a race.
    for (int wait = 0; wait < 10000 && !writerOpened() && stateOf(writer.pid()) != 'S'; ++wait)
        ::usleep(1000);
    EXPECT_FALSE(writerOpened()) << "the read opened the FIFO and released the writer";
    EXPECT_EQ(stateOf(writer.pid()), 'S');
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string received;
    pollfd ready { reader, POLLIN, 0 };
    while (::poll(&ready, 1, 10000) > 0) {
        char buffer[64];
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(reader);
    ::close(opened[0]);
    // Ended by now, having delivered; killed where it still waits.
    const int status = writer.kill();
    EXPECT_EQ(received, message);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A sparse file of size bytes: a byte order mark and "a" at the start, "z" at the end and zero
// bytes between.
void makeSparseFile(const std::string &path, std::size_t size)
{
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF"
                                             "a";
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - 1)), 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << "z";
}

// With room for a little more than the Text of the file, the file reads exactly: the read never
// holds all of the file's bytes beside its Text.
TEST(Utf8DecodeFromFileUnderMemoryLimit, ReadsAFileWhoseTextFits)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const TemporaryDirectory dir;
    const std::string path = (dir.path() / "sparse").string();
    constexpr std::size_t size = 96 * mebibyte;
    makeSparseFile(path, size);

    const int status = inChild([&] {
        if (!limitAddressSpace(2 * size + 24 * mebibyte))
            return 10;
        const std::u16string text = UTF8_DecodeFromFile(textOf(path));
        if (text.empty())
            return 1;
        const bool exact = text.size() == size - 3 && text.front() == u'a' && text.back() == u'z'
            && std::all_of(
                text.begin() + 1, text.end() - 1, [](char16_t unit) { return unit == 0; });
        return exact ? 0 : 2;
    });
    EXPECT_EQ(exitCode(status), 0) << "1: the empty Text, 2: a wrong one; status " << status;
}

// A file whose Text cannot fit is turned away before its bytes are read, even where the bytes
// alone would fit.
TEST(Utf8DecodeFromFileUnderMemoryLimit, RefusesAFileWhoseTextCannotFitAtOnce)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const TemporaryDirectory dir;
    const std::string path = (dir.path() / "sparse").string();
    constexpr std::size_t size = 96 * mebibyte;
    makeSparseFile(path, size);

    const int status = inChild([&] {
        if (!limitAddressSpace(size + size / 2))
            return 10;
        const std::optional<std::size_t> before = bytesRead();
        const std::u16string text = UTF8_DecodeFromFile(textOf(path));
        const std::optional<std::size_t> after = bytesRead();
        if (!text.empty())
            return 1;
        if (!before || !after)
            return 11;
        return *after - *before < mebibyte ? 0 : 2;
    });
    EXPECT_EQ(exitCode(status), 0) << "1: a Text, 2: the file was read; status " << status;
}

} // namespace
