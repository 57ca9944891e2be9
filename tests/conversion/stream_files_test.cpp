// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The stream's content after LoadFromFile: it stays in the file and is read in pieces, and
// every member must see it as the bytes of the file all the same.

#include "conversion/ansi_code_page.h"
#include "conversion/stream.h"
#include "file_fixtures.h"
#include "test_texts.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using testing_texts::PrintTo;

using conversion::Stream;
using file_fixtures::readBytes;
using file_fixtures::TemporaryDirectory;
using file_fixtures::writeBytes;

// Loads files into a Stream and checks that reading, seeking, switching the charset, appending and
// saving give what the same bytes held in memory would give. The tests write their bytes into a
// temporary directory, open a stream and only then load, since loading needs an open stream.
// Expected text comes from oracleDecode for UTF-8 and from fromAnsi for x-ansi, or is spelled out
// where the file is tiny. Large generated contents exercise the reading in pieces, and small ones
// pin down the byte order mark and the end of the content.
const auto nameOfRow = [](const auto &row) { return testing_texts::rowName(row.param.name); };

// About 1.5 MB of UTF-8 in sequences of every length, with ill-formed ones among them, after
// lead bytes that shift every piece boundary to each place within a sequence.
std::string mixedBytes(std::size_t lead)
{
    static const std::string_view parts[] = { "a", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xE2\x82", "\xF0\x9F\x98", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xFF" };
    std::string bytes(lead, 'x');
    // The standard fixes the output of mt19937, so a given lead yields the same bytes in every
    // run, and a failure can be repeated.
    std::mt19937 random(static_cast<std::uint32_t>(lead) + 1);
    // The last part may overshoot by up to three bytes: from 1499999 a four-byte part leads to
    // 1500003.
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
    // Declared before the stream and so destroyed after it: the stream's content stays in a file
    // of this directory.
    const TemporaryDirectory dir;
    writeBytes(dir.path() / "file", bytes);
    Stream stream;
    stream.Open();
    stream.LoadFromFile(dir.text(u"file"));
    std::string_view text = bytes;
    // A read from position 0 drops one leading mark, so the expected text must lack it too.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    EXPECT_TRUE(testing_texts::same(stream.ReadText(), testing_texts::oracleDecode(text)));
    // Positions count bytes of the file, the dropped mark included: "short" ends at 4 though its
    // text is a single U+FFFD.
    EXPECT_EQ(stream.Position(), bytes.size());

    // From any position, and again from the start.
    for (const std::size_t position : { std::size_t { 1 }, bytes.size() / 3, bytes.size() - 1 }) {
        // No mark is dropped away from the start. For "short" the positions are 1, 1 and 3: the
        // first two begin inside the mark, so its remaining bytes BB and BF count as ill-formed.
        stream.Position(position);
        EXPECT_TRUE(testing_texts::same(
            stream.ReadText(), testing_texts::oracleDecode(bytes.substr(position))))
            << "position " << position;
    }
    stream.Position(0);
    EXPECT_TRUE(testing_texts::same(stream.ReadText(), testing_texts::oracleDecode(text)));

    // The charset can change only at position 0. As x-ansi the mark is ordinary content, hence the
    // comparison with all of bytes.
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
    const TemporaryDirectory dir;
    writeBytes(dir.path() / "file", bytes);

    Stream text;
    text.Open();
    text.LoadFromFile(dir.text(u"file"));
    // Loading leaves the position at 0, yet the text must land behind the loaded bytes instead of
    // overwriting them, and without a mark of its own: just C3 A4.
    text.WriteText(u"\u00E4");
    text.Position(0);
    text.Charset(u"x-ansi");
    EXPECT_EQ(text.ReadText(), conversion::fromAnsi(bytes + "\xC3\xA4"));

    Stream binary;
    binary.Open();
    binary.LoadFromFile(dir.text(u"file"));
    binary.Type(Stream::TypeBinary);
    binary.Write("\xC3\xA4");
    // Back to the start first, because changing the type anywhere else throws.
    binary.Position(0);
    binary.Type(Stream::TypeText);
    binary.Charset(u"x-ansi");
    EXPECT_EQ(binary.ReadText(), conversion::fromAnsi(bytes + "\xC3\xA4"));
}

TEST(StreamLoadedFile, SavesTheLoadedBytes)
{
    // The mark shows that saving copies bytes: it is neither dropped, as ReadText would do, nor
    // written twice.
    const std::string bytes = "\xEF\xBB\xBF" + mixedBytes(2);
    const TemporaryDirectory dir;
    writeBytes(dir.path() / "file", bytes);

    Stream stream;
    stream.Open();
    stream.LoadFromFile(dir.text(u"file"));
    stream.SaveToFile(dir.text(u"copy"));
    EXPECT_EQ(readBytes(dir.path() / "copy"), bytes);
}

TEST(StreamLoadedFile, LoadingReplacesWhatWasWritten)
{
    const TemporaryDirectory dir;
    writeBytes(dir.path() / "file", "\xC3\xA4");
    Stream stream;
    stream.Open();
    stream.WriteText(u"written before");
    stream.LoadFromFile(dir.text(u"file"));
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(stream.ReadText(), u"\u00E4");
    // The file has two bytes, so 3 lies past the end. Had the 17 bytes written before (mark and 14
    // letters) survived, this position would be valid.
    EXPECT_THROW(stream.Position(3), conversion::StreamError);
    stream.Close();
    stream.Open();
    EXPECT_EQ(stream.ReadText(), u"");
}

} // namespace
