// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/stream.h"
#include "test_texts.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using testing_texts::PrintTo;

using conversion::Stream;

// Every byte of the content from position 0, one character each.
std::u16string contentAsAnsi(Stream &stream)
{
    // The order matters: a charset change away from position 0 throws. As x-ansi no mark is
    // dropped, so callers see its three bytes as characters. The stream stays in x-ansi
    // afterwards.
    stream.Position(0);
    stream.Charset(u"x-ansi");
    return stream.ReadText();
}

// One wrong use of a stream. prepare brings a new stream into the state in question and runs
// outside EXPECT_THROW, so an exception there fails the test instead of passing for the expected
// one; only call may throw.
struct MisuseCase
{
    const char *name;
    std::function<void(Stream &)> prepare;
    std::function<void(Stream &)> call;
};

class StreamMisuse : public testing::TestWithParam<MisuseCase>
{
};

TEST_P(StreamMisuse, FailsWithStreamError)
{
    Stream stream;
    GetParam().prepare(stream);
    EXPECT_THROW(GetParam().call(stream), conversion::StreamError);
}

const auto nothing = [](Stream &) {};
const auto open = [](Stream &stream) { stream.Open(); };
// The type has to be set here because a new stream holds text: `open` alone is enough for
// WriteText.
const auto openBinary = [](Stream &stream) {
    stream.Type(Stream::TypeBinary);
    stream.Open();
};
// Leaves the stream at position 4, three bytes of mark and one for the letter. That is away from
// the start, and it makes 5 the first position past the end.
const auto openWithText = [](Stream &stream) {
    stream.Open();
    stream.WriteText(u"a");
};

// Rows with `nothing` use a stream that was never opened. Charset and Type are allowed in that
// state, so "unknown-charset" and "unknown-type" fail for their values alone, while the
// "when-closed" rows fail for the state.
const MisuseCase misuseCases[] = {
    { "charset-away-from-start", openWithText, [](Stream &s) { s.Charset(u"x-ansi"); } },
    { "type-away-from-start", openWithText, [](Stream &s) { s.Type(Stream::TypeBinary); } },
    { "unknown-charset", nothing, [](Stream &s) { s.Charset(u"latin-9"); } },
    { "unknown-type", nothing, [](Stream &s) { s.Type(3); } },
    { "mode-without-write-access", nothing, [](Stream &s) { s.Mode(1); } },
    { "mode-of-open-stream", open, [](Stream &s) { s.Mode(Stream::ModeReadWrite); } },
    { "open-twice", open, [](Stream &s) { s.Open(); } },
    { "write-text-on-binary", openBinary, [](Stream &s) { s.WriteText(u"a"); } },
    { "read-text-on-binary", openBinary, [](Stream &s) { (void)s.ReadText(); } },
    { "write-on-text", open, [](Stream &s) { s.Write("a"); } },
    { "position-past-end", openWithText, [](Stream &s) { s.Position(5); } },
    { "write-text-when-closed", nothing, [](Stream &s) { s.WriteText(u"a"); } },
    { "read-text-when-closed", nothing, [](Stream &s) { (void)s.ReadText(); } },
    { "flush-when-closed", nothing, [](Stream &s) { s.Flush(); } },
    { "position-when-closed", nothing, [](Stream &s) { s.Position(0); } },
    { "load-when-closed", nothing, [](Stream &s) { s.LoadFromFile(u"/dev/null"); } },
    { "save-when-closed", nothing, [](Stream &s) { s.SaveToFile(u"/tmp/never-written"); } },
    { "write-after-close",
        [](Stream &s) {
            s.Open();
            s.Close();
        },
        [](Stream &s) { s.WriteText(u"a"); } },
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamMisuse, testing::ValuesIn(misuseCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

TEST(Stream, Utf8TextStartsWithOneByteOrderMark)
{
    Stream stream;
    // Charset names match whatever their case.
    stream.Charset(u"Utf-8");
    stream.Open();
    stream.WriteText(u"\u00E4");
    stream.WriteText(u"\u20AC");
    // Two writes give one mark: EF BB BF, then C3 A4, then E2 82 AC. Byte 82 appears as U+201A,
    // its Windows-1252 character.
    EXPECT_EQ(contentAsAnsi(stream), u"\u00EF\u00BB\u00BF\u00C3\u00A4\u00E2\u201A\u00AC");
}

TEST(Stream, ReadingFromStartDropsTheMarkItWrote)
{
    Stream stream;
    stream.Open();
    // The text's own U+FEFF follows the mark that the stream writes, so the content is EF BB BF EF
    // BB BF 61.
    stream.WriteText(u"\uFEFFa");
    stream.Position(0);
    EXPECT_EQ(stream.ReadText(), u"\uFEFFa");
    // Position 3 is just behind the stream's mark. The second mark belongs to the text and is
    // kept, so both reads give the same.
    stream.Position(3);
    EXPECT_EQ(stream.ReadText(), u"\uFEFFa");
}

TEST(Stream, BinaryBytesKeepALeadingByteOrderMark)
{
    Stream stream;
    stream.Type(Stream::TypeBinary);
    stream.Open();
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // "\xBFa" would be one escape that is too large for a char.
    stream.Write("\xEF\xBB\xBF"
                 "a");
    stream.Position(0);
    stream.Type(Stream::TypeText);
    // Three bytes written in binary are content, even at position 0: only a mark that came from
    // WriteText or from a loaded file is dropped.
    EXPECT_EQ(stream.ReadText(), u"\uFEFFa");
}

TEST(Stream, BinaryWritesAppendWhereBytesAreAlready)
{
    Stream stream;
    stream.Type(Stream::TypeBinary);
    stream.Open();
    stream.Write("");
    // The two bytes of "ä" arrive in separate writes and must still decode as one character, so
    // nothing may be inserted or decoded between writes. The empty write before them adds no byte.
    stream.Write("\xC3");
    stream.Write("\xA4z");
    EXPECT_EQ(stream.Position(), 3U);
    stream.Position(0);
    stream.Type(Stream::TypeText);
    EXPECT_EQ(stream.ReadText(), u"\u00E4z");
}

TEST(Stream, AnsiTextIsOneBytePerCharacter)
{
    Stream stream;
    stream.Charset(u"X-ANSI");
    stream.Open();
    stream.WriteText(u"\u00E4\u20AC\u0101");
    // No mark is written in x-ansi: the three bytes are E4, 80 and a question mark for U+0101,
    // which Windows-1252 lacks.
    EXPECT_EQ(stream.Position(), 3u);
    EXPECT_EQ(contentAsAnsi(stream), u"\u00E4\u20AC?");
}

TEST(Stream, ReopeningStartsEmpty)
{
    Stream stream;
    stream.Open();
    stream.WriteText(u"abc");
    stream.Close();
    // Closing a closed stream is allowed, unlike the other calls on a closed stream in
    // misuseCases.
    stream.Close();
    stream.Open();
    EXPECT_EQ(stream.ReadText(), u"");
}

// Streams hand their memory on to the next one of the same thread, never their bytes.
TEST(Stream, AStreamAfterAClosedOneStartsEmpty)
{
    {
        // The inner block destroys this stream before the second one exists, so that its memory
        // can be handed on. It held 5003 bytes, of which none may show up in the second.
        Stream first;
        first.Open();
        first.WriteText(std::u16string(5000, u'x'));
        first.Close();
    }
    Stream second;
    second.Open();
    EXPECT_EQ(second.ReadText(), u"");
    second.WriteText(u"b");
    EXPECT_EQ(contentAsAnsi(second), u"\u00EF\u00BB\u00BFb");
}

TEST(StreamFactory, CreatesTheStreamByItsName)
{
    EXPECT_NE(conversion::createObject(u"ADODB.Stream"), nullptr);
    EXPECT_NE(conversion::createObject(u"adodb.stream"), nullptr);
    EXPECT_THROW((void)conversion::createObject(u"ADODB.Recordset"), conversion::StreamError);
}

TEST(StreamFactory, ReplacementIsUsedUntilRestored)
{
    // Setting a factory returns the one it replaces, which the test must keep to be able to
    // restore it.
    auto previous =
        conversion::setStreamFactory([](std::u16string_view) { return std::unique_ptr<Stream>(); });
    // A factory that returns null must lead to StreamError, so callers of createObject need no
    // null check. EXPECT rather than ASSERT keeps the test going to the restoring line below even
    // when this check fails; otherwise the null factory would stay in place after the test.
    EXPECT_THROW((void)conversion::createObject(u"ADODB.Stream"), conversion::StreamError);
    conversion::setStreamFactory(std::move(previous));
    EXPECT_NE(conversion::createObject(u"ADODB.Stream"), nullptr);
}

} // namespace
