// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The stream's content after LoadFromFile: it stays in the file and is read in pieces, and
// every member must see it as the bytes of the file all the same.

#include "conversion/ansi_code_page.h"
#include "conversion/stream.h"
#include "test_texts.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace {

using testing_texts::PrintTo;

using conversion::Stream;

namespace fs = std::filesystem;

const auto nameOfRow = [](const auto &row) { return testing_texts::rowName(row.param.name); };

// A file of the test's own in the temporary directory, removed when the object goes.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::string_view bytes)
    {
        // ctest runs each test in a process of its own, side by side: the name is random.
        m_path = fs::path(testing::TempDir())
            / ("stream-file-" + std::to_string(std::random_device {}()) + "-"
                + std::to_string(std::random_device {}()));
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~TemporaryFile()
    {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    [[nodiscard]] std::u16string text() const { return m_path.u16string(); }
    [[nodiscard]] const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

std::string readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// About 1.5 MB of UTF-8 in sequences of every length, with ill-formed ones among them, after
// lead bytes that shift every piece boundary to each place within a sequence.
std::string mixedBytes(std::size_t lead)
{
    static const std::string_view parts[] = { "a", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xE2\x82", "\xF0\x9F\x98", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xFF" };
    std::string bytes(lead, 'x');
    std::mt19937 random(static_cast<std::uint32_t>(lead) + 1);
    while (bytes.size() < 1500000)
        bytes += parts[random() % std::size(parts)];
    return bytes;
}

struct PieceCase
{
    const char *name;
    std::string bytes;
};

class StreamLoadedFile : public testing::TestWithParam<PieceCase>
{
};

TEST_P(StreamLoadedFile, ReadsAsTheWholeBytesWould)
{
    const std::string &bytes = GetParam().bytes;
    const TemporaryFile file(bytes);
    Stream stream;
    stream.Open();
    stream.LoadFromFile(file.text());
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    EXPECT_TRUE(testing_texts::same(stream.ReadText(), testing_texts::oracleDecode(text)));
    EXPECT_EQ(stream.Position(), bytes.size());

    // From any position, and again from the start.
    for (const std::size_t position : { std::size_t { 1 }, bytes.size() / 3, bytes.size() - 1 }) {
        stream.Position(position);
        EXPECT_TRUE(testing_texts::same(
            stream.ReadText(), testing_texts::oracleDecode(bytes.substr(position))))
            << "position " << position;
    }
    stream.Position(0);
    EXPECT_TRUE(testing_texts::same(stream.ReadText(), testing_texts::oracleDecode(text)));

    stream.Position(0);
    stream.Charset(u"x-ansi");
    EXPECT_TRUE(testing_texts::same(stream.ReadText(), conversion::fromAnsi(bytes)));
}

const PieceCase pieceCases[] = {
    { "lead-0", mixedBytes(0) },
    { "lead-1", mixedBytes(1) },
    { "lead-2", mixedBytes(2) },
    { "lead-3", mixedBytes(3) },
    { "byte-order-mark", "\xEF\xBB\xBF" + mixedBytes(0) },
    { "short", "\xEF\xBB\xBF\xC3" },
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamLoadedFile, testing::ValuesIn(pieceCases), nameOfRow);

TEST(StreamLoadedFile, WritesAppendToTheLoadedBytes)
{
    const std::string bytes = mixedBytes(1);
    const TemporaryFile file(bytes);

    Stream text;
    text.Open();
    text.LoadFromFile(file.text());
    text.WriteText(u"\u00E4");
    text.Position(0);
    text.Charset(u"x-ansi");
    EXPECT_EQ(text.ReadText(), conversion::fromAnsi(bytes + "\xC3\xA4"));

    Stream binary;
    binary.Open();
    binary.LoadFromFile(file.text());
    binary.Type(Stream::TypeBinary);
    binary.Write("\xC3\xA4");
    binary.Position(0);
    binary.Type(Stream::TypeText);
    binary.Charset(u"x-ansi");
    EXPECT_EQ(binary.ReadText(), conversion::fromAnsi(bytes + "\xC3\xA4"));
}

TEST(StreamLoadedFile, SavesTheLoadedBytes)
{
    const std::string bytes = "\xEF\xBB\xBF" + mixedBytes(2);
    const TemporaryFile file(bytes);
    const TemporaryFile copy("");
    fs::remove(copy.path());

    Stream stream;
    stream.Open();
    stream.LoadFromFile(file.text());
    stream.SaveToFile(copy.text());
    EXPECT_EQ(readBytes(copy.path()), bytes);
}

TEST(StreamLoadedFile, LoadingReplacesWhatWasWritten)
{
    const TemporaryFile file("\xC3\xA4");
    Stream stream;
    stream.Open();
    stream.WriteText(u"written before");
    stream.LoadFromFile(file.text());
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(stream.ReadText(), u"\u00E4");
    EXPECT_THROW(stream.Position(3), conversion::StreamError);
    stream.Close();
    stream.Open();
    EXPECT_EQ(stream.ReadText(), u"");
}

} // namespace
