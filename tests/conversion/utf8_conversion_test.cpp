// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "conversion/utf8_conversion.h"
#include "fake_streams.h"
#include "test_texts.h"

#include <gtest/gtest.h>

namespace {

using testing_texts::PrintTo;
using testing_texts::same;

using conversion::UTF8_Decode;
using conversion::UTF8_Encode;
using testing_streams::ScopedFaultyStreams;
using testing_texts::Alphabet;

// The UTF-8 form of raw bytes: each byte as its Windows-1252 character.
std::u16string formOf(std::string_view bytes) { return conversion::fromAnsi(bytes); }

const auto nameOfRow = [](const auto &row) { return testing_texts::rowName(row.param.name); };

// A text and its UTF-8 form. Both directions are tested with the same row, so only well-formed
// texts belong here: a lone surrogate would not come back.
struct FormCase
{
    const char *name;
    std::u16string text;
    std::u16string form;
};

class Utf8Form : public testing::TestWithParam<FormCase>
{
};

TEST_P(Utf8Form, EncodesToTheForm) { EXPECT_EQ(UTF8_Encode(GetParam().text), GetParam().form); }

TEST_P(Utf8Form, DecodesBackToTheText) { EXPECT_EQ(UTF8_Decode(GetParam().form), GetParam().text); }

// The forms follow from the UTF-8 bytes read as Windows-1252. U+00DC is C3 9C, and 9C is U+0153;
// U+1F600 is F0 9F 98 80, which reads as U+00F0, U+0178, U+02DC and U+20AC. Byte 81 has no
// character in that code page and stands for U+0081, so it still survives the way back.
const FormCase formCases[] = {
    { "empty", u"", u"" },
    { "ascii", u"Hello, World! 0123 ~", u"Hello, World! 0123 ~" },
    { "preset-text", std::u16string(testing_texts::presetText),
        u"Ansi-String mit deutschen Umlauten \u00C3\u00A4\u00C3\u00B6\u00C3\u00BC "
        u"\u00C3\u201E\u00C3\u2013\u00C3\u0153 \u00C3\u0178." },
    { "a-umlaut", u"\u00E4", u"\u00C3\u00A4" },
    { "capital-u-umlaut", u"\u00DC", u"\u00C3\u0153" },
    { "euro-sign", u"\u20AC", u"\u00E2\u201A\u00AC" },
    { "undefined-byte-character", u"\u0081", u"\u00C2\u0081" },
    { "surrogate-pair", u"\U0001F600", u"\u00F0\u0178\u02DC\u20AC" },
    { "leading-byte-order-mark", u"\uFEFFa",
        u"\u00EF\u00BB\u00BF"
        u"a" },
    { "embedded-nul", std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3) },
    { "highest-code-point", u"\U0010FFFF", u"\u00F4\u008F\u00BF\u00BF" },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Form, testing::ValuesIn(formCases), nameOfRow);

TEST(Utf8Encode, PresetTextHas52Characters)
{
    // The text has 45 characters, and each of its seven umlauts and sharp s takes two bytes: 45 +
    // 7 = 52.
    EXPECT_EQ(UTF8_Encode(std::u16string(testing_texts::presetText)).size(), 52u);
}

TEST(Utf8Encode, LoneSurrogatesBecomeReplacementCharacters)
{
    // These three bytes are U+FFFD in UTF-8.
    const std::u16string replacement = formOf("\xEF\xBF\xBD");
    EXPECT_EQ(UTF8_Encode(u"a\xD800"), u"a" + replacement);
    EXPECT_EQ(UTF8_Encode(u"\xDC00z"), replacement + u"z");
    // A low surrogate before a high one is no pair, so each is replaced on its own.
    EXPECT_EQ(UTF8_Encode(u"\xDC00\xD800"), replacement + replacement);
}

TEST(Utf8RoundTrip, EveryByteCharacterSurvives)
{
    for (int value = 0; value < 256; ++value) {
        // Covers the bytes whose character lies outside Latin-1 as well: byte 80 is the euro sign,
        // which is encoded as E2 82 AC and must come back as one character.
        const std::u16string character = formOf(std::string(1, static_cast<char>(value)));
        EXPECT_EQ(UTF8_Decode(UTF8_Encode(character)), character) << "byte " << value;
    }
}

struct RandomCase
{
    const char *name;
    Alphabet alphabet;
    // Counted in UTF-16 code units, so a surrogate pair takes two.
    std::size_t length;
};

class Utf8RandomTexts : public testing::TestWithParam<RandomCase>
{
};

TEST_P(Utf8RandomTexts, EncodeMatchesIcuAndDecodeRestores)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const std::u16string text =
            testing_texts::randomText(GetParam().alphabet, GetParam().length, seed);
        const std::u16string form = UTF8_Encode(text);
        // The form is compared with ICU before it is decoded again. A round trip alone would also
        // pass if encoder and decoder shared the same mistake.
        ASSERT_TRUE(same(form, testing_texts::oracleForm(text))) << "seed " << seed;
        ASSERT_TRUE(same(UTF8_Decode(form), text)) << "seed " << seed;
    }
}

const RandomCase randomCases[] = {
    { "ascii", Alphabet::Ascii, 1000 },
    { "latin-1", Alphabet::Latin1, 1000 },
    { "bmp", Alphabet::Bmp, 1000 },
    { "surrogate-pairs", Alphabet::Astral, 1000 },
    { "short-bmp", Alphabet::Bmp, 3 },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8RandomTexts, testing::ValuesIn(randomCases), nameOfRow);

TEST(Utf8RoundTrip, LongTextWithSequencesAcrossEveryPowerOfTwo)
{
    // Four-byte characters at odd offsets straddle every power-of-two boundary of both the
    // text and its bytes, where a converter working in pieces could split them.
    std::u16string text = u"x";
    // Gives roughly 39 MB of UTF-8, as about half the characters take four bytes and nearly all
    // others three. So the text crosses 2^24 units and its form 2^25.
    text += testing_texts::randomText(Alphabet::Astral, (1u << 24) + 1000, 7);
    const std::u16string form = UTF8_Encode(text);
    ASSERT_TRUE(same(form, testing_texts::oracleForm(text)));
    ASSERT_TRUE(same(UTF8_Decode(form), text));
}

// Raw bytes, not their form, and the text expected from them. The test turns them into the form
// before it calls UTF8_Decode.
struct IllFormedCase
{
    const char *name;
    std::string bytes;
    std::u16string text;
};

class Utf8DecodeIllFormed : public testing::TestWithParam<IllFormedCase>
{
};

TEST_P(Utf8DecodeIllFormed, GivesOneReplacementPerMaximalSubpart)
{
    EXPECT_EQ(UTF8_Decode(formOf(GetParam().bytes)), GetParam().text);
    // Holds the oracle to the same row, so that RandomBytesMatchIcu compares against a decoder
    // that is known to count replacements by this rule.
    EXPECT_EQ(testing_texts::oracleDecode(GetParam().bytes), GetParam().text);
}

// A sequence that starts well and breaks off gives one U+FFFD for all its bytes so far, while a
// byte that cannot continue it starts anew. E2 82 before "b" is one. E0 80 AF is three, since E0
// must be followed by A0 to BF; likewise ED allows only up to 9F and F4 up to 8F. In
// "unicode-example" the first three are F1 80 80, E1 80 and C2.
const IllFormedCase illFormedCases[] = {
    { "truncated-two-byte", "a\xC3", u"a\uFFFD" },
    { "truncated-three-byte",
        "\xE2\x82"
        "b",
        u"\uFFFD"
        u"b" },
    { "truncated-four-byte", "\xF0\x9F\x98", u"\uFFFD" },
    { "overlong-slash-two-byte", "\xC0\xAF", u"\uFFFD\uFFFD" },
    { "overlong-three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD" },
    { "overlong-four-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD" },
    { "encoded-high-surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" },
    { "encoded-low-surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD" },
    { "above-highest-code-point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" },
    { "byte-f5", "\xF5", u"\uFFFD" },
    { "bytes-f8-to-ff", "\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
        u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" },
    { "five-byte-form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" },
    { "lone-continuation", "\x80", u"\uFFFD" },
    { "continuation-run",
        "a\x80\xBF"
        "b",
        u"a\uFFFD\uFFFD"
        u"b" },
    { "unicode-example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
        u"a\uFFFD\uFFFD\uFFFD"
        u"b\uFFFD"
        u"c\uFFFD\uFFFD"
        u"d" },
    { "plain-umlaut-typed-as-form", "\xE4", u"\uFFFD" },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8DecodeIllFormed, testing::ValuesIn(illFormedCases), nameOfRow);

TEST(Utf8Decode, CharactersMissingFromTheCodePageBecomeQuestionMarks)
{
    // U+0101 gives one question mark and U+1F600 two, one for each surrogate: the input is turned
    // into bytes unit by unit before any UTF-8 is decoded.
    EXPECT_EQ(UTF8_Decode(u"a\u0101\U0001F600"), u"a???");
}

TEST(Utf8Decode, RandomBytesMatchIcu)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        // Lengths run from 0 to 63; seeds 64, 128 and 192 give empty input.
        const std::u16string latin1 = testing_texts::randomText(Alphabet::Latin1, seed % 64, seed);
        // Bias towards the bytes that start and continue sequences.
        std::string bytes;
        // Units divisible by three stay as they are and the rest get the high bit: 63 remains "c",
        // while 61 becomes the lead byte E1. ASCII therefore still occurs and cuts sequences
        // short.
        for (const char16_t unit : latin1)
            bytes.push_back(static_cast<char>(unit % 3 == 0 ? unit : (0x80 | (unit & 0x7F))));
        ASSERT_EQ(UTF8_Decode(formOf(bytes)), testing_texts::oracleDecode(bytes))
            << "seed " << seed;
    }
}

TEST(Utf8Conversion, EmptyTextCreatesNoStream)
{
    // Replaces the streams for the rest of the test and, with no failing members named, only
    // records what is done with them.
    const ScopedFaultyStreams streams;
    EXPECT_EQ(UTF8_Encode(u""), u"");
    EXPECT_EQ(UTF8_Decode(u""), u"");
    EXPECT_EQ(streams.creations(), 0);
}

TEST(Utf8Conversion, EncodeDrivesTheStreamInOrder)
{
    const ScopedFaultyStreams streams;
    EXPECT_EQ(UTF8_Encode(u"\u00E4"), u"\u00C3\u00A4");
    // Position 0 has to come before the second Charset, which is refused elsewhere. Position 3
    // then skips the mark that WriteText put first; read as x-ansi, it would appear as three
    // characters at the front of the form.
    const std::vector<std::string> expected = { "Charset UTF-8", "Mode 3", "Type 2", "Open",
        "WriteText", "Flush", "Position 0", "Charset x-ansi", "Position 3", "ReadText", "Close" };
    EXPECT_EQ(streams.log(), expected);
}

TEST(Utf8Conversion, DecodeDrivesTheStreamInOrder)
{
    const ScopedFaultyStreams streams;
    EXPECT_EQ(UTF8_Decode(u"\u00C3\u00A4"), u"\u00E4");
    // The bytes go in as binary (Type 1) and are read as text (Type 2), a switch that needs
    // position 0. No step skips a mark, because a mark among bytes written in binary belongs to
    // the text and must be returned.
    const std::vector<std::string> expected = { "Charset utf-8", "Mode 3", "Type 1", "Open",
        "Write", "Flush", "Position 0", "Type 2", "ReadText", "Close" };
    EXPECT_EQ(streams.log(), expected);
}

// The stream members that fail, by the names used in the log, or a component that cannot be
// created at all.
struct FallbackCase
{
    const char *name;
    std::set<std::string> failing;
    bool componentMissing;
};

class Utf8Fallback : public testing::TestWithParam<FallbackCase>
{
};

// Encodes "ä" and decodes its form "Ã¤" with the row's members failing: whichever step fails,
// the input comes back unchanged, never a partial or empty result.
TEST_P(Utf8Fallback, GivesTheInputBack)
{
    const ScopedFaultyStreams streams(GetParam().failing, GetParam().componentMissing);
    EXPECT_EQ(UTF8_Encode(u"\u00E4"), u"\u00E4");
    EXPECT_EQ(UTF8_Decode(u"\u00C3\u00A4"), u"\u00C3\u00A4");
}

// Each row must break both directions, as the test runs them one after the other. That is why
// "write-fails" names two members: encoding uses WriteText and decoding Write. In "close-fails"
// the text has already been read when the failure comes, and the input is returned all the same.
const FallbackCase fallbackCases[] = {
    { "component-missing", {}, true },
    { "open-fails", { "Open" }, false },
    { "charset-fails", { "Charset" }, false },
    { "mode-fails", { "Mode" }, false },
    { "type-fails", { "Type" }, false },
    { "read-fails", { "ReadText" }, false },
    { "flush-fails", { "Flush" }, false },
    { "close-fails", { "Close" }, false },
    // Nothing is written: the final read would deliver the empty Text.
    { "write-fails", { "WriteText", "Write" }, false },
    // Encode would read from the end of its bytes.
    { "position-fails", { "Position" }, false },
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Fallback, testing::ValuesIn(fallbackCases), nameOfRow);

} // namespace
