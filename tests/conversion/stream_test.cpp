// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "conversion/stream.h"
#include "test_texts.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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

// A stream whose content is a lent Text answers every call as one that holds the Text's bytes:
// each row's calls go to a stream that was lent the Text and to one that was not, and every
// answer (a Text read, a position, a failure) is the same.
struct LentCase
{
    const char *name;
    // Text streams write the Text with WriteText, binary ones its code page bytes with Write.
    int type;
    std::function<void(Stream &, std::vector<std::u16string> &)> calls;
};

class StreamLentText : public testing::TestWithParam<LentCase>
{
};

std::vector<std::u16string> answersOf(const LentCase &row, std::u16string_view text, bool lent)
{
    std::vector<std::u16string> answers;
    Stream stream;
    stream.Type(row.type);
    stream.Open();
    if (lent)
        stream.lend(text);
    if (row.type == Stream::TypeText)
        stream.WriteText(text);
    else if (lent)
        stream.Write(Stream::Bytes::codePageOf(text));
    else
        stream.Write(conversion::toAnsi(text));
    row.calls(stream, answers);
    stream.Close();
    return answers;
}

TEST_P(StreamLentText, AnswersAsItsBytesDo)
{
    // Pairs, lone surrogates, characters beyond the code page, across the pieces of 4096.
    std::u16string text = testing_texts::randomText(testing_texts::Alphabet::Astral, 9000, 4);
    text[4095] = u'\xD800';
    text[6000] = u'\xDC00';
    text += u"\u00E4\u20AC\u00C3\u00A4\u00E2\u201A";
    for (const std::u16string_view each : { std::u16string_view(text), std::u16string_view(u"a"),
             std::u16string_view(u"\U0001F600") }) {
        const std::vector<std::u16string> lent = answersOf(GetParam(), each, true);
        const std::vector<std::u16string> plain = answersOf(GetParam(), each, false);
        ASSERT_EQ(lent.size(), plain.size());
        for (std::size_t index = 0; index < lent.size(); ++index)
            ASSERT_TRUE(testing_texts::same(lent[index], plain[index])) << "answer " << index;
    }
}

// Records what a call gives, or that it failed.
template <typename Call>
void record(std::vector<std::u16string> &answers, Call call)
{
    try {
        answers.push_back(call());
    } catch (const conversion::StreamError &) {
        answers.push_back(u"failed");
    }
}

std::u16string positionOf(const Stream &stream)
{
    const std::string digits = std::to_string(stream.Position());
    return std::u16string(digits.begin(), digits.end());
}

const auto readText = [](Stream &stream, std::vector<std::u16string> &answers) {
    record(answers, [&] { return stream.ReadText(); });
    answers.push_back(positionOf(stream));
};

const auto moveTo = [](Stream &stream, std::vector<std::u16string> &answers, std::size_t to) {
    record(answers, [&] {
        stream.Position(to);
        return positionOf(stream);
    });
};

const LentCase lentCases[] = {
    { "encode-steps", Stream::TypeText,
        [](Stream &s, auto &answers) {
            s.Flush();
            moveTo(s, answers, 0);
            s.Charset(u"x-ansi");
            moveTo(s, answers, 3);
            readText(s, answers);
            readText(s, answers);
        } },
    { "decode-steps", Stream::TypeBinary,
        [](Stream &s, auto &answers) {
            s.Flush();
            moveTo(s, answers, 0);
            s.Type(Stream::TypeText);
            readText(s, answers);
            readText(s, answers);
        } },
    { "position-at-once", Stream::TypeText,
        [](Stream &s, auto &answers) { answers.push_back(positionOf(s)); } },
    { "binary-position-at-once", Stream::TypeBinary,
        [](Stream &s, auto &answers) { answers.push_back(positionOf(s)); } },
    { "charset-away-from-start", Stream::TypeText,
        [](Stream &s, auto &answers) {
            record(answers, [&] {
                s.Charset(u"x-ansi");
                return std::u16string();
            });
        } },
    { "utf8-from-start", Stream::TypeText,
        [](Stream &s, auto &answers) {
            moveTo(s, answers, 0);
            readText(s, answers);
        } },
    { "ansi-from-start", Stream::TypeText,
        [](Stream &s, auto &answers) {
            moveTo(s, answers, 0);
            s.Charset(u"x-ansi");
            readText(s, answers);
        } },
    { "ansi-from-the-middle", Stream::TypeText,
        [](Stream &s, auto &answers) {
            moveTo(s, answers, 0);
            s.Charset(u"x-ansi");
            moveTo(s, answers, 5);
            readText(s, answers);
        } },
    { "binary-as-ansi", Stream::TypeBinary,
        [](Stream &s, auto &answers) {
            moveTo(s, answers, 0);
            s.Type(Stream::TypeText);
            s.Charset(u"x-ansi");
            readText(s, answers);
        } },
    { "binary-from-the-middle", Stream::TypeBinary,
        [](Stream &s, auto &answers) {
            moveTo(s, answers, 0);
            s.Type(Stream::TypeText);
            moveTo(s, answers, 1);
            readText(s, answers);
        } },
    { "around-the-end", Stream::TypeText,
        [](Stream &s, auto &answers) {
            const std::size_t end = s.Position();
            moveTo(s, answers, end - 1);
            moveTo(s, answers, end + 1);
            moveTo(s, answers, end);
            readText(s, answers);
        } },
    { "binary-around-the-end", Stream::TypeBinary,
        [](Stream &s, auto &answers) {
            const std::size_t end = s.Position();
            moveTo(s, answers, end + 1);
            moveTo(s, answers, end);
            record(answers, [&] {
                s.Type(Stream::TypeText);
                return std::u16string();
            });
        } },
    { "written-on", Stream::TypeText,
        [](Stream &s, auto &answers) {
            s.WriteText(u"\u00FCz");
            answers.push_back(positionOf(s));
            moveTo(s, answers, 0);
            s.Charset(u"x-ansi");
            readText(s, answers);
        } },
    { "binary-written-on", Stream::TypeBinary,
        [](Stream &s, auto &answers) {
            s.Write("\xC3\xA4");
            s.Write(Stream::Bytes::codePageOf(u"\u00C3\u00B6"));
            answers.push_back(positionOf(s));
            moveTo(s, answers, 0);
            s.Type(Stream::TypeText);
            readText(s, answers);
        } },
    { "reopened", Stream::TypeText,
        [](Stream &s, auto &answers) {
            s.Close();
            s.Open();
            readText(s, answers);
        } },
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamLentText, testing::ValuesIn(lentCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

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
