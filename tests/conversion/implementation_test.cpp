// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Every implementation that this processor runs, the portable one included, against ICU: on
// texts and bytes of every length around the vector widths, with each kind of character and
// each kind of bad byte at every position of a block.
#include "conversion/simd/implementation.h"
#include "conversion/transcode/transcode.h"
#include "test_texts.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string_view>
#include <unicode/uchar.h>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TEST_X86_64_FEATURES
#include <cpuid.h>
#endif

namespace conversion::simd {

// Each row by the name of its implementation in test output.
void PrintTo(const Implementation &implementation, std::ostream *os) { *os << implementation.name; }

} // namespace conversion::simd

namespace {

using conversion::simd::Implementation;
using testing_texts::same;
namespace transcode = conversion::transcode;

const Implementation &portable() { return conversion::simd::supported().front(); }

class Implementations : public testing::TestWithParam<Implementation>
{
};

// The implementations that this processor and its operating system run, read here without
// the library: the features from the processor's CPUID instruction, and from XGETBV the
// registers whose state the operating system saves when it switches threads.
std::vector<std::string_view> runnableHere()
{
    std::vector<std::string_view> names = { "portable" };
#ifdef TEST_X86_64_FEATURES
    const auto bit = [](unsigned word, unsigned index) { return ((word >> index) & 1u) != 0; };
    names.push_back("sse2");
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool ssse3 = bit(ecx, 9);
    const bool popcnt = bit(ecx, 23);
    std::uint64_t saved = 0;
    if (bit(ecx, 27)) {
        unsigned low = 0;
        unsigned high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        saved = (std::uint64_t { high } << 32) | low;
    }
    // SSE and AVX state; and the opmask registers with both halves of the zmm registers.
    const bool ymmSaved = (saved & 0x06u) == 0x06u;
    const bool zmmSaved = (saved & 0xE6u) == 0xE6u;
    unsigned leaf7b = 0;
    unsigned leaf7c = 0;
    if (__get_cpuid_max(0, nullptr) >= 7)
        __cpuid_count(7, 0, eax, leaf7b, leaf7c, edx);
    if (ssse3 && popcnt)
        names.push_back("ssse3");
    if (bit(leaf7b, 5) && ymmSaved && popcnt)
        names.push_back("avx2");
    // AVX-512 F, BW and CD, VBMI and VBMI2; BMI2.
    if (bit(leaf7b, 16) && bit(leaf7b, 30) && bit(leaf7b, 28) && bit(leaf7c, 1) && bit(leaf7c, 6)
        && bit(leaf7b, 8) && zmmSaved && popcnt)
        names.push_back("avx512");
#endif
#ifdef __aarch64__
    // NEON is part of every aarch64 processor, and its implementation the one chosen there.
    names.push_back("neon");
#endif
    return names;
}

TEST(SupportedImplementations, AreThoseThisProcessorRunsAndTheWidestIsChosen)
{
    std::vector<std::string_view> names;
    for (const Implementation &implementation : conversion::simd::supported())
        names.push_back(implementation.name);
    EXPECT_EQ(names, runnableHere());
    EXPECT_EQ(conversion::simd::chosen().name, runnableHere().back());
    EXPECT_EQ(&conversion::simd::chosen(), &conversion::simd::supported().back());
}

// The kinds of character that the implementations treat apart.
enum Piece : unsigned {
    Ascii = 1u << 0,
    TwoBytes = 1u << 1,
    ThreeBytes = 1u << 2,
    Pair = 1u << 3,
    LoneLead = 1u << 4,
    LoneTrail = 1u << 5,
    UpperControl = 1u << 6, // U+0080..U+009F, and the code page's characters above U+00FF
};

// Which pieces a text mixes; each mix makes the blocks of one kind, or of several.
const unsigned mixes[] = { Ascii, TwoBytes, ThreeBytes, Ascii | TwoBytes, Ascii | ThreeBytes,
    TwoBytes | ThreeBytes, Ascii | Pair, Ascii | LoneLead | LoneTrail,
    ThreeBytes | Pair | LoneLead | LoneTrail, ThreeBytes | LoneTrail, UpperControl,
    Ascii | UpperControl,
    Ascii | TwoBytes | ThreeBytes | Pair | LoneLead | LoneTrail | UpperControl };

std::u16string mixedText(unsigned mix, std::size_t length, std::uint32_t seed)
{
    static constexpr char16_t codePageUnits[] = { 0x80, 0x81, 0x8D, 0x9F, 0x152, 0x178, 0x192,
        0x2C6, 0x2013, 0x201A, 0x20AC, 0x2122, 0x2123 };
    std::mt19937 random(seed);
    std::u16string text;
    while (text.size() < length) {
        const unsigned piece = 1u << (random() % 7);
        if ((mix & piece) == 0)
            continue;
        const auto value = static_cast<std::uint32_t>(random());
        switch (piece) {
        case Ascii:
            text += static_cast<char16_t>(value % 0x80);
            break;
        case TwoBytes:
            text += static_cast<char16_t>(0x80 + value % 0x780);
            break;
        case ThreeBytes:
            text += static_cast<char16_t>(
                value % 2 == 0 ? 0x800 + value % 0xD000 : 0xE000 + value % 0x2000);
            break;
        case Pair:
            text += static_cast<char16_t>(0xD800 + value % 0x400);
            text += static_cast<char16_t>(0xDC00 + (value >> 10) % 0x400);
            break;
        case LoneLead:
            text += static_cast<char16_t>(0xD800 + value % 0x400);
            break;
        case LoneTrail:
            text += static_cast<char16_t>(0xDC00 + value % 0x400);
            break;
        default:
            text += codePageUnits[value % std::size(codePageUnits)];
            break;
        }
    }
    text.resize(length);
    return text;
}

std::string toAnsi(std::u16string_view text, const Implementation &with)
{
    std::string bytes;
    transcode::appendAnsi(text, bytes, with);
    return bytes;
}

std::vector<std::size_t> lengthsAroundVectorWidths()
{
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 72; ++length)
        lengths.push_back(length);
    for (const std::size_t length : { 127u, 128u, 129u, 1000u, 4099u })
        lengths.push_back(length);
    return lengths;
}

TEST_P(Implementations, EncodeMatchesIcu)
{
    for (const unsigned mix : mixes) {
        for (const std::size_t length : lengthsAroundVectorWidths()) {
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                const std::u16string text = mixedText(mix, length, seed);
                const std::string expected = testing_texts::oracleUtf8(text);
                std::string bytes = "ab";
                transcode::appendUtf8(text, bytes, GetParam());
                ASSERT_TRUE(same(bytes, "ab" + expected)) << "mix " << mix << ", length " << length;
            }
        }
    }
}

// The encoder picks its way through each stretch of a few hundred units by the stretch
// before it: texts whose kind changes every few blocks, so that every kind of block follows
// every way, up to the end of the text.
TEST_P(Implementations, EncodeMatchesIcuWhereTheKindOfTextChanges)
{
    std::mt19937 random(9);
    for (int round = 0; round < 40; ++round) {
        std::u16string text;
        const std::size_t length = 300 + random() % 3000;
        while (text.size() < length) {
            const unsigned mix =
                random() % 3 == 0 ? mixes[random() % std::size(mixes)] : Ascii | TwoBytes;
            text += mixedText(mix, 1 + random() % 600, static_cast<std::uint32_t>(random()));
        }
        const std::string expected = testing_texts::oracleUtf8(text);
        std::string bytes;
        transcode::appendUtf8(text, bytes, GetParam());
        ASSERT_TRUE(same(bytes, expected)) << "round " << round;
    }
}

// The encoders pick their way through each stretch of a few hundred units by the one before it:
// after a long stretch of each mix, a character of each kind at every position of the blocks
// that follow, among ASCII, so that it lands in every lane of a block and of a run of blocks.
TEST_P(Implementations, EncodeMatchesIcuWithEachKindOfCharacterAtEveryPositionAfterALongStretch)
{
    constexpr std::u16string_view characters[] = { u"\u00E4", u"\u07FF", u"\u0800", u"\u20AC",
        u"\U0001F600", u"\xD83D", u"\xDE00", u"\xDE00\xD83D" };
    constexpr unsigned stretchMixes[] = { Ascii, Ascii | TwoBytes, ThreeBytes };
    for (const unsigned mix : stretchMixes) {
        const std::u16string prefix = mixedText(mix, 1200, mix + 7);
        for (const std::u16string_view character : characters) {
            for (std::size_t position = 0; position < 72; ++position) {
                std::u16string text = prefix + std::u16string(100, u'a');
                text.replace(prefix.size() + position, character.size(), character);
                std::string bytes;
                transcode::appendUtf8(text, bytes, GetParam());
                ASSERT_TRUE(same(bytes, testing_texts::oracleUtf8(text)))
                    << "mix " << mix << ", position " << position;
            }
        }
    }
}

// Lead bytes that cannot start, or cannot finish, a sequence where they stand, and
// continuation bytes where none may stand.
constexpr unsigned char badBytes[] = { 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xE0, 0xED, 0xEF, 0xF0, 0xF4,
    0xF5, 0xFF };

// Decodes the bytes of each mix with a bad byte at every position of a stretch of up to 48
// bytes, between prefix and suffix bytes of the same mix; whether every result matches ICU.
void expectBadBytesDecodedAsIcuDoes(
    const Implementation &with, std::size_t prefixUnits, std::size_t suffixUnits)
{
    for (const unsigned mix : mixes) {
        const std::string prefix = testing_texts::oracleUtf8(mixedText(mix, prefixUnits, mix + 1));
        const std::string suffix = testing_texts::oracleUtf8(mixedText(mix, suffixUnits, mix + 2));
        const std::string valid = testing_texts::oracleUtf8(mixedText(mix, 80, mix));
        for (std::size_t length = 1; length <= 48 && length <= valid.size(); ++length) {
            for (std::size_t position = 0; position < length; ++position) {
                std::string stretch = valid.substr(0, length);
                stretch[position] =
                    static_cast<char>(badBytes[(position + length) % std::size(badBytes)]);
                const std::string bytes = prefix + stretch + suffix;
                ASSERT_TRUE(
                    same(transcode::decodeUtf8(bytes, with), testing_texts::oracleDecode(bytes)))
                    << "mix " << mix << ", length " << length << ", position " << position;
            }
        }
    }
}

TEST_P(Implementations, DecodeMatchesIcuWithABadByteAtEveryPosition)
{
    expectBadBytesDecodedAsIcuDoes(GetParam(), 0, 0);
}

// The decoders take blocks at once only after a first stretch of a few hundred bytes, and by
// the kind of bytes that the stretch before held; the bytes after the bad one fill whole
// blocks, so that the bad byte falls into a block step and not into the rules that finish
// the last bytes.
TEST_P(Implementations, DecodeMatchesIcuWithABadByteAtEveryPositionOfTheBlockSteps)
{
    expectBadBytesDecodedAsIcuDoes(GetParam(), 1200, 200);
}

// Sequences at the bounds that a lead byte sets for the byte after it, ill-formed and just
// well-formed, and the other ways a sequence can be ill-formed.
struct BoundCase
{
    std::string_view name;
    std::string_view bytes;
};

const BoundCase boundCases[] = {
    { "overlong-e0-80", "\xE0\x80\x80" },
    { "overlong-e0-9f", "\xE0\x9F\xBF" },
    { "lowest-e0-a0", "\xE0\xA0\x80" },
    { "highest-ed-9f", "\xED\x9F\xBF" },
    { "surrogate-ed-a0", "\xED\xA0\x80" },
    { "surrogate-ed-bf", "\xED\xBF\xBF" },
    { "overlong-f0-80", "\xF0\x80\x80\x80" },
    { "overlong-f0-8f", "\xF0\x8F\xBF\xBF" },
    { "lowest-f0-90", "\xF0\x90\x80\x80" },
    { "highest-f4-8f", "\xF4\x8F\xBF\xBF" },
    { "past-10ffff-f4-90", "\xF4\x90\x80\x80" },
    { "past-10ffff-f4-bf", "\xF4\xBF\xBF\xBF" },
    { "lead-f5", "\xF5\x80\x80\x80" },
    { "lead-ff", "\xFF" },
    { "overlong-c0", "\xC0\x80" },
    { "overlong-c1", "\xC1\xBF" },
    { "lowest-c2", "\xC2\x80" },
    { "lone-continuation", "\x80" },
    { "continuations", "\xBF\x80\x80\x80\x80" },
    { "extra-continuation", "\xC3\xA4\x80" },
    { "two-cut", "\xC3" },
    { "three-cut-after-one", "\xE2" },
    { "three-cut-after-two", "\xE2\x82" },
    { "four-cut-after-two", "\xF0\x9F" },
    { "four-cut-after-three", "\xF0\x9F\x98" },
    { "four-cut-by-a-lead", "\xF0\x9F\xE2\x82\xAC" },
};

// Each case at every offset of a 64-byte block, behind a prefix of each kind that is long enough
// to reach the block steps (and sets the way that the stretch after it is taken), with bytes of
// each kind after it that fill whole blocks: the lead's bounds are checked where a block step
// checks them, and not by the rules that finish the last bytes.
TEST_P(Implementations, DecodeMatchesIcuOnTheBoundsOfEachSequenceAtEveryOffsetOfABlock)
{
    const unsigned kinds[] = { Ascii, TwoBytes, ThreeBytes, Ascii | Pair,
        Ascii | TwoBytes | ThreeBytes | Pair };
    for (const unsigned before : kinds) {
        const std::string prefix = testing_texts::oracleUtf8(mixedText(before, 1024, before));
        for (const unsigned after : kinds) {
            const std::string suffix = testing_texts::oracleUtf8(mixedText(after, 200, after + 1));
            for (const BoundCase &row : boundCases) {
                for (std::size_t offset = 0; offset < 64; ++offset) {
                    // ASCII blocks advance by 64 bytes: the case starts each offset of a block.
                    const std::string bytes =
                        prefix + std::string(offset, 'a') + std::string(row.bytes) + suffix;
                    ASSERT_TRUE(same(transcode::decodeUtf8(bytes, GetParam()),
                        testing_texts::oracleDecode(bytes)))
                        << row.name << ", mix before " << before << ", mix after " << after
                        << ", offset " << offset;
                }
            }
        }
    }
}

// The leads whose second byte has a narrower range than 80..BF, each with the second bytes on
// both sides of its limit.
constexpr unsigned char leadsAndSecondBytes[][2] = { { 0xE0, 0x9F }, { 0xE0, 0xA0 }, { 0xE0, 0x90 },
    { 0xED, 0x9F }, { 0xED, 0xA0 }, { 0xED, 0xBF }, { 0xF0, 0x8F }, { 0xF0, 0x90 }, { 0xF4, 0x8F },
    { 0xF4, 0x90 } };

// Chinese characters, three bytes each with the leads E4..E9: the text whose blocks a decoder
// takes five sequences at a time.
std::u16string chinese(std::size_t length, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::u16string text;
    while (text.size() < length)
        text += static_cast<char16_t>(0x4E00 + random() % 0x5200);
    return text;
}

// A lead and its second byte at every position of a stretch that the block steps take, after a
// long stretch of the same kind, so that an overlong form, a surrogate or a value past U+10FFFF
// lands in every lane of a block of three-byte sequences.
TEST_P(Implementations, DecodeMatchesIcuWithEveryLeadAtTheLimitsOfItsSecondByte)
{
    const std::string prefix = testing_texts::oracleUtf8(chinese(1200, 1));
    const std::string valid = testing_texts::oracleUtf8(chinese(80, 2));
    for (const auto &[lead, second] : leadsAndSecondBytes) {
        for (std::size_t position = 0; position < 48; ++position) {
            std::string stretch = valid;
            stretch[position] = static_cast<char>(lead);
            stretch[position + 1] = static_cast<char>(second);
            const std::string bytes = prefix + stretch;
            ASSERT_TRUE(
                same(transcode::decodeUtf8(bytes, GetParam()), testing_texts::oracleDecode(bytes)))
                << "lead " << unsigned { lead } << ", second " << unsigned { second }
                << ", position " << position;
        }
    }
}

// After a long stretch of Chinese, whose blocks the decoders take many sequences at a time, a
// bad byte or an ASCII one at every position of the blocks that follow.
TEST_P(Implementations, DecodeMatchesIcuWithABadByteAtEveryPositionOfChinese)
{
    const std::string prefix = testing_texts::oracleUtf8(chinese(1200, 3));
    const std::string valid = testing_texts::oracleUtf8(chinese(80, 4));
    std::vector<unsigned char> replacements(std::begin(badBytes), std::end(badBytes));
    replacements.insert(replacements.end(), { 0x00, ' ', 'a', 0x7F });
    for (const unsigned char replacement : replacements) {
        for (std::size_t position = 0; position < 96; ++position) {
            std::string stretch = valid;
            stretch[position] = static_cast<char>(replacement);
            const std::string bytes = prefix + stretch;
            ASSERT_TRUE(
                same(transcode::decodeUtf8(bytes, GetParam()), testing_texts::oracleDecode(bytes)))
                << "byte " << unsigned { replacement } << ", position " << position;
        }
    }
}

TEST_P(Implementations, DecodeMatchesIcuOnWellFormedAndRandomBytes)
{
    std::mt19937 random(6);
    for (const std::size_t length : lengthsAroundVectorWidths()) {
        for (const unsigned mix : mixes) {
            const std::string valid = testing_texts::oracleUtf8(mixedText(mix, length, 5));
            ASSERT_TRUE(
                same(transcode::decodeUtf8(valid, GetParam()), testing_texts::oracleDecode(valid)))
                << "mix " << mix << ", length " << length;
        }
        // Mostly bytes that start and continue sequences.
        std::string bytes(length, '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random() % 4 == 0 ? random() % 0x100 : 0x80 + random() % 0x78);
        ASSERT_TRUE(
            same(transcode::decodeUtf8(bytes, GetParam()), testing_texts::oracleDecode(bytes)))
            << "length " << length;
    }
}

TEST_P(Implementations, CodePageMatchesIcu)
{
    std::mt19937 random(3);
    for (const std::size_t length : lengthsAroundVectorWidths()) {
        std::string bytes(length, '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random() % 2 == 0 ? 0x80 + random() % 0x20 : random() % 0x100);
        const std::u16string text = transcode::fromAnsi(bytes, GetParam());
        ASSERT_TRUE(same(text, testing_texts::oracleFromAnsi(bytes))) << "length " << length;
        ASSERT_TRUE(same(toAnsi(text, GetParam()), bytes)) << "length " << length;

        // Characters inside and outside the code page, none of them a surrogate and none that
        // ICU drops as default ignorable instead of giving '?'.
        std::u16string mixed = mixedText(Ascii | TwoBytes | ThreeBytes | UpperControl, length, 4);
        std::ranges::replace_if(
            mixed,
            [](char16_t unit) {
                return u_hasBinaryProperty(unit, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
            },
            u'x');
        ASSERT_TRUE(same(toAnsi(mixed, GetParam()), testing_texts::oracleToAnsi(mixed)))
            << "length " << length;
    }
}

// The vector kernels find the byte of a unit outside Latin-1 by a hash of the unit: each of the
// 65,536 units, in each lane of a block of up to 64, gives the byte that the portable kernel
// gives.
TEST_P(Implementations, EveryUnitGivesThePortableByteInEveryLane)
{
    std::u16string units;
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit)
        units += static_cast<char16_t>(unit);
    const std::string expected = toAnsi(units, portable());
    for (std::size_t lane = 0; lane < 64; ++lane) {
        const std::string bytes = toAnsi(std::u16string(lane, u'a') + units, GetParam());
        ASSERT_EQ(bytes.substr(0, lane), std::string(lane, 'a'));
        ASSERT_TRUE(same(bytes.substr(lane), expected)) << "lane " << lane;
    }
}

// Where the block before held Latin-1 alone, a vector kernel may first test a block for that
// alone: each of the 65,536 units, in such a block among Latin-1, gives the byte that the portable
// kernel gives.
TEST_P(Implementations, EveryUnitAmongLatin1GivesThePortableByte)
{
    std::u16string text;
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        std::u16string blocks(128, u'\u00E4');
        blocks[64 + unit % 64] = static_cast<char16_t>(unit);
        text += blocks;
    }
    ASSERT_TRUE(same(toAnsi(text, GetParam()), toAnsi(text, portable())));
}

// Where a text starts with units of their own byte (or a stretch of them has gone before), a
// vector kernel may test a block for those alone and take nothing but their low bytes: each of
// the 65,536 units, in each lane of the block after such a start and after such a stretch,
// gives the byte that the portable kernel gives.
TEST_P(Implementations, EveryUnitAfterUnitsOfTheirOwnByteGivesThePortableByte)
{
    const std::u16string own = u"a\u00E4\u00A0\u007F\u00FF";
    for (const std::size_t before : { 64u, 64u + 1024u }) {
        std::u16string text;
        for (std::size_t index = 0; index < before + 64; ++index)
            text += own[index % own.size()];
        // After the longer start, the text begins with a unit of no byte of its own, so that
        // the blocks of the own bytes come after a stretch that took the keys.
        if (before > 64)
            text[0] = u'\u20AC';
        const std::u16string start = text;
        for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
            text = start;
            text[before + unit % 64] = static_cast<char16_t>(unit);
            text[before + (unit * 7 + 3) % 64] = static_cast<char16_t>(unit);
            ASSERT_TRUE(same(toAnsi(text, GetParam()), toAnsi(text, portable())))
                << "unit " << unit << " after " << before;
        }
    }
}

TEST_P(Implementations, SurrogatesBecomeOneQuestionMarkPerUnit)
{
    for (const std::size_t length : lengthsAroundVectorWidths()) {
        const std::u16string text = mixedText(Ascii | Pair | LoneLead | LoneTrail, length, 8);
        std::string expected;
        for (const char16_t unit : text)
            expected += unit < 0x80 ? static_cast<char>(unit) : '?';
        ASSERT_TRUE(same(toAnsi(text, GetParam()), expected)) << "length " << length;
    }
}

TEST_P(Implementations, SequencesAcrossThePiecesOfLongTexts)
{
    // Long texts go through in pieces of 4096 units or bytes; a character or an ill-formed
    // sequence at every offset around the cut.
    for (std::size_t offset = 4088; offset <= 4100; ++offset) {
        std::u16string text(offset, u'a');
        text += u"\U0001F600\u20AC\u00E4";
        text += std::u16string(40, u'b');
        std::string bytes = "ab";
        transcode::appendUtf8(text, bytes, GetParam());
        ASSERT_TRUE(same(bytes, "ab" + testing_texts::oracleUtf8(text))) << "offset " << offset;

        std::string illFormed(offset, 'a');
        illFormed += "\xF0\x9F\x98\xE2\x82\x80\x80\xC3";
        illFormed += std::string(40, 'b');
        ASSERT_TRUE(same(
            transcode::decodeUtf8(illFormed, GetParam()), testing_texts::oracleDecode(illFormed)))
            << "offset " << offset;
    }
}

// The UTF-8 form straight from a text and a text straight from its form, a piece of 4096 at a
// time: characters and ill-formed sequences at every offset around the cuts of the pieces.
TEST_P(Implementations, FormsThroughPiecesMatchIcu)
{
    for (const unsigned mix : mixes) {
        for (const std::size_t length : { 0u, 1u, 64u, 4095u, 4096u, 4097u, 12300u }) {
            const std::u16string text = mixedText(mix, length, mix + 7);
            const std::string bytes = testing_texts::oracleUtf8(text);
            const std::u16string form = testing_texts::oracleFromAnsi(bytes);
            ASSERT_TRUE(same(transcode::utf8Form(text, GetParam()), form))
                << "mix " << mix << ", length " << length;
            ASSERT_TRUE(same(
                transcode::decodeUtf8Form(form, GetParam()), testing_texts::oracleDecode(bytes)))
                << "mix " << mix << ", length " << length;
        }
    }
    for (std::size_t offset = 4088; offset <= 4100; ++offset) {
        std::u16string text(offset, u'a');
        text += u"\U0001F600\u20AC\u00E4\xD800";
        text += mixedText(Ascii | TwoBytes | ThreeBytes | Pair, 5000, 3);
        ASSERT_TRUE(same(transcode::utf8Form(text, GetParam()),
            testing_texts::oracleFromAnsi(testing_texts::oracleUtf8(text))))
            << "offset " << offset;

        for (const std::string_view bad : { "\xF0\x9F\x98\x80", "\xF0\x9F\x98", "\xE2\x82\xAC",
                 "\xE2\x82", "\xC3\xA4", "\xC3", "\x80\x80\x80\x80", "\xED\xA0\x80" }) {
            std::string bytes(offset, 'a');
            bytes += bad;
            bytes += testing_texts::oracleUtf8(mixedText(TwoBytes | ThreeBytes, 3000, 5));
            ASSERT_TRUE(
                same(transcode::decodeUtf8Form(testing_texts::oracleFromAnsi(bytes), GetParam()),
                    testing_texts::oracleDecode(bytes)))
                << "offset " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, Implementations,
    testing::ValuesIn(conversion::simd::supported().begin(), conversion::simd::supported().end()),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

} // namespace
