// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The AVX-512 implementation, with the byte permutes of VBMI, the compress of VBMI2 and the
// leading-zero count of CD: each step takes the units or bytes of a block by the kind of the
// block, writes every character's bytes or units where they fall, and packs what it keeps with
// one compress. Built with those instruction sets (and BMI2 and POPCNT) enabled for this file
// only; the library calls in here only where the processor has them and the operating system
// saves the registers.
#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/implementation.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// GCC 12 starts some of its AVX-512 intrinsics from an undefined vector, which its own checks
// of uninitialized values then flag wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace conversion::simd::avx512 {

namespace {

    template <typename Element, std::size_t count>
    __m512i loadTable(const std::array<Element, count> &table)
    {
        static_assert(sizeof table == 64);
        return _mm512_load_si512(table.data());
    }

    // A constant in every lane. Left to itself, GCC builds such a constant afresh from an
    // immediate wherever a loop uses it, on the port that the permutes and compresses need; hidden
    // behind an empty assembler statement, the constant is made once before the loop.
    __m512i opaque(__m512i value)
    {
        asm("" : "+v"(value));
        return value;
    }
    __m512i lanes16(std::uint16_t value)
    {
        return opaque(_mm512_set1_epi16(static_cast<short>(value)));
    }
    __m512i lanes32(std::uint32_t value)
    {
        return opaque(_mm512_set1_epi32(static_cast<int>(value)));
    }

    // The mask of the lowest count bits, count at most 64.
    std::uint64_t lowBits(std::size_t count)
    {
        return _bzhi_u64(~std::uint64_t { 0 }, static_cast<unsigned>(count));
    }

    // Where the text of the stretch before held nothing but ASCII, blocks are first tested for
    // ASCII, the fastest way; in any other text that test would go either way at random.
    constexpr std::size_t stretchLength = 512;

    // UTF-16 to UTF-8.

    // For each 32-bit lane: the offsets of the four six-bit groups of a character placed as a
    // four-byte one, in the 64-bit lane that the multishift reads.
    alignas(64) constexpr std::array<std::uint8_t, 64> groupOffsets = [] {
        std::array<std::uint8_t, 64> offsets {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            offsets[byte] =
                static_cast<std::uint8_t>(((byte & 4) != 0 ? 32 : 0) + 18 - 6 * (byte & 3));
        return offsets;
    }();

    // For each 16-bit lane, the offsets that the multishift reads: the bits from 6 on for the
    // low byte, from 0 on for the high one.
    alignas(64) constexpr std::array<std::uint8_t, 64> belowOffsets = [] {
        std::array<std::uint8_t, 64> offsets {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            offsets[byte] =
                static_cast<std::uint8_t>(16 * ((byte & 7) / 2) + ((byte & 1) == 0 ? 6 : 0));
        return offsets;
    }();

    // Where the three bytes of each of 32 units come from: the first two of its 16-bit lane
    // in the first vector, the last from its lane in the second.
    alignas(64) constexpr std::array<std::array<std::uint8_t, 64>, 2> threeByteOrder = [] {
        std::array<std::array<std::uint8_t, 64>, 2> order {};
        for (std::size_t byte = 0; byte < 96; ++byte) {
            const std::size_t unit = byte / 3;
            const std::size_t part = byte % 3;
            order[byte / 64][byte % 64] =
                static_cast<std::uint8_t>(part < 2 ? 2 * unit + part : 64 + 2 * unit);
        }
        return order;
    }();

    // Encodes 32 units below U+0800, one or two bytes each, nonAscii marking those from U+0080
    // on, and returns the end of what it wrote. Writes 64 bytes.
    char *encodeBelow800(__m512i units, __mmask32 nonAscii, char *out)
    {
        // The multishift puts the upper bits of each unit in its low byte and its lowest eight
        // in the high one: then 110xxxxx and 10xxxxxx. An ASCII unit keeps its lane and only its
        // low byte is kept.
        const __m512i spread = _mm512_multishift_epi64_epi8(loadTable(belowOffsets), units);
        const __m512i twoBytes =
            _mm512_ternarylogic_epi32(spread, lanes16(0x3FFF), lanes16(0x80C0), 0xEA);
        const __m512i words = _mm512_mask_blend_epi16(nonAscii, units, twoBytes);
        // Every low byte, and the high byte of each unit beyond ASCII.
        const std::uint64_t keep = 0x5555555555555555u | _pdep_u64(nonAscii, 0xAAAAAAAAAAAAAAAAu);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, words));
        return out + 32 + std::popcount(nonAscii);
    }

    // Encodes 32 units from U+0800 on, none of them a surrogate, as three bytes each: 1110xxxx
    // from the upper four bits, then 10xxxxxx twice. Writes 96 bytes.
    char *encodeAbove800(__m512i units, char *out)
    {
        const __m512i sixBits = lanes16(0x3F);
        const __m512i firstTwo = _mm512_or_si512(
            _mm512_or_si512(_mm512_srli_epi16(units, 12),
                _mm512_slli_epi16(_mm512_and_si512(_mm512_srli_epi16(units, 6), sixBits), 8)),
            lanes16(0x80E0));
        const __m512i last = _mm512_or_si512(_mm512_and_si512(units, sixBits), lanes16(0x80));
        _mm512_storeu_si512(
            out, _mm512_permutex2var_epi8(firstTwo, loadTable(threeByteOrder[0]), last));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 64),
            _mm512_castsi512_si256(
                _mm512_permutex2var_epi8(firstTwo, loadTable(threeByteOrder[1]), last)));
        return out + 96;
    }

    // Encodes 16 units of any kind, widened to 32-bit lanes, with the unit after each in next:
    // each character's bytes are put together in its lane as a four-byte one would stand, a
    // surrogate pair's at its lead, the marks of its length laid over them, and one compress keeps
    // those that belong to it. The masks tell the surrogates, the leads of pairs, the trails of
    // pairs, the units below U+0800 and those of ASCII. Returns the end of what it wrote; writes
    // 64 bytes.
    [[gnu::always_inline]] inline char *encodeSixteenMixed(__m512i units, __m512i next,
        __mmask16 surrogates, __mmask16 pairs, __mmask16 pairedTrails, __mmask16 below800,
        __mmask16 ascii, char *out)
    {
        // A pair: 0x10000 plus the lowest ten bits of the lead above those of the trail. A lone
        // surrogate becomes U+FFFD; so does the trail of a pair, which keeps no byte.
        __m512i code = _mm512_mask_mov_epi32(units, surrogates, lanes32(0xFFFD));
        code = _mm512_mask_add_epi32(code, pairs, _mm512_slli_epi32(units, 10),
            _mm512_add_epi32(next, lanes32(0x10000u - (0xD800u << 10) - 0xDC00u)));

        // The six-bit groups from the top: of a character of three bytes the first is 0, of one
        // of two bytes the first two. The marks of each length leave the groups that stay 0
        // at 0, and those alone go, but for the last byte, which ASCII keeps whole.
        __m512i marks = _mm512_mask_mov_epi32(lanes32(0x8080E000), pairs, lanes32(0x808080F0));
        marks = _mm512_mask_mov_epi32(marks, below800, lanes32(0x80C00000));
        __m512i bytes =
            _mm512_ternarylogic_epi32(_mm512_multishift_epi64_epi8(loadTable(groupOffsets), code),
                lanes32(0x3F3F3F3F), marks, 0xEA);
        bytes = _mm512_mask_slli_epi32(bytes, ascii, units, 24);
        const __m512i least =
            _mm512_mask_mov_epi32(lanes32(0x00010101), pairedTrails, lanes32(0xFFFFFFFF));

        const __mmask64 keep = _mm512_cmpge_epu8_mask(bytes, least);
        const auto count =
            static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(keep)));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
        return out + count;
    }

    // Encodes the 32 units from text[index] on, of any kind, 16 at a time; nonAscii and from800
    // mark those from U+0080 and U+0800 on. A lone surrogate becomes U+FFFD. Reads the unit
    // before the block and the one after it; writes 64 bytes for each 16 units, the second
    // time at most 49 bytes on (a pair across the halves writes its four at the first).
    [[gnu::always_inline]] inline char *encodeThirtyTwoMixed(const char16_t *text,
        std::size_t index, __m512i units, __mmask32 nonAscii, __mmask32 from800, char *out)
    {
        const __m512i tenBits = _mm512_and_si512(units, lanes16(0xFC00));
        const std::uint32_t lead = _mm512_cmpeq_epi16_mask(tenBits, lanes16(0xD800));
        const std::uint32_t trail = _mm512_cmpeq_epi16_mask(tenBits, lanes16(0xDC00));
        const auto leadBefore =
            static_cast<std::uint32_t>(index > 0 && rules::isLead(text[index - 1]));
        const auto trailAfter = static_cast<std::uint32_t>(rules::isTrail(text[index + 32]));
        const std::uint32_t surrogates = lead | trail;
        const std::uint32_t pairs = lead & ((trail >> 1) | (trailAfter << 31));
        const std::uint32_t pairedTrails = trail & ((lead << 1) | leadBefore);
        const std::uint32_t below800 = ~static_cast<std::uint32_t>(from800);
        const std::uint32_t ascii = ~static_cast<std::uint32_t>(nonAscii);

        const auto half = [&](std::size_t first, std::uint32_t mask) {
            return static_cast<__mmask16>(mask >> first);
        };
        for (const std::size_t first : { std::size_t { 0 }, std::size_t { 16 } }) {
            const __m512i wide = _mm512_cvtepu16_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + index + first)));
            const __m512i next = _mm512_cvtepu16_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + index + first + 1)));
            out = encodeSixteenMixed(wide, next, half(first, surrogates), half(first, pairs),
                half(first, pairedTrails), half(first, below800), half(first, ascii), out);
        }
        return out;
    }

    // UTF-8 to UTF-16.

    alignas(64) constexpr std::array<std::uint8_t, 64> byteNumbers = [] {
        std::array<std::uint8_t, 64> numbers {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            numbers[byte] = static_cast<std::uint8_t>(byte);
        return numbers;
    }();

    // For each byte, the byte before it (the first one gets the last).
    alignas(64) constexpr std::array<std::uint8_t, 64> previousByte = [] {
        std::array<std::uint8_t, 64> numbers {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            numbers[byte] = static_cast<std::uint8_t>((byte + 63) % 64);
        return numbers;
    }();

    // Each byte with the one after it in a 16-bit lane, for the bytes 0-31 and 32-63.
    alignas(64) constexpr std::array<std::array<std::uint8_t, 64>, 2> bytePairs = [] {
        std::array<std::array<std::uint8_t, 64>, 2> pairs {};
        for (std::size_t half = 0; half < 2; ++half) {
            for (std::size_t lane = 0; lane < 32; ++lane) {
                pairs[half][2 * lane] = static_cast<std::uint8_t>(32 * half + lane);
                pairs[half][2 * lane + 1] = static_cast<std::uint8_t>((32 * half + lane + 1) % 64);
            }
        }
        return pairs;
    }();

    // How a block of 64 bytes that starts a sequence can be taken, with end given: the bytes
    // up to end (61 to 64) are to be decoded, and the sequence from end on, if any, starts the
    // next block.
    struct BlockShape
    {
        // The leads of the sequences within end, ASCII included.
        std::uint64_t leads;
        // Of those, the leads of sequences of two bytes or more, of three or more, and of four.
        std::uint64_t twoOrMore;
        std::uint64_t threeOrMore;
        std::uint64_t four;
        // Whether the bytes within end are well-formed and end with a whole sequence.
        bool wellFormed;
    };

    __m512i bytes8(unsigned char value)
    {
        return opaque(_mm512_set1_epi8(static_cast<char>(value)));
    }

    [[gnu::always_inline]] inline BlockShape shapeOf(__m512i block, std::size_t end)
    {
        // Compared with sign, the continuation bytes 80..BF are those below -64.
        const std::uint64_t continuation = _mm512_cmplt_epi8_mask(block, bytes8(0xC0));
        const std::uint64_t twoOrMore = _mm512_cmpge_epu8_mask(block, bytes8(0xC0));
        const std::uint64_t threeOrMore = _mm512_cmpge_epu8_mask(block, bytes8(0xE0));
        const std::uint64_t within = lowBits(end);
        // C0 and C1 start nothing.
        std::uint64_t faults = _mm512_mask_cmplt_epu8_mask(twoOrMore, block, bytes8(0xC2));
        std::uint64_t four = 0;
        std::uint64_t calledPastTheBlock = twoOrMore >> 63;
        if ((threeOrMore & within) != 0) {
            four = _mm512_cmpge_epu8_mask(block, bytes8(0xF0));
            // After E0 and ED the second byte lies in a narrower range (no overlong form, no
            // surrogate); so after F0 and F4 (no overlong form, nothing past U+10FFFF), and F5
            // to FF start nothing.
            const __m512i previous = _mm512_permutexvar_epi8(loadTable(previousByte), block);
            const auto after = [&](unsigned char lead) {
                return _mm512_cmpeq_epi8_mask(previous, bytes8(lead));
            };
            std::uint64_t outOfRange = _mm512_mask_cmplt_epu8_mask(after(0xE0), block, bytes8(0xA0))
                | _mm512_mask_cmpgt_epu8_mask(after(0xED), block, bytes8(0x9F));
            if ((four & within) != 0) {
                faults |= _mm512_mask_cmpge_epu8_mask(four, block, bytes8(0xF5));
                outOfRange |= _mm512_mask_cmplt_epu8_mask(after(0xF0), block, bytes8(0x90))
                    | _mm512_mask_cmpgt_epu8_mask(after(0xF4), block, bytes8(0x8F));
            }
            faults |= outOfRange & ~std::uint64_t { 1 };
            calledPastTheBlock |= (threeOrMore >> 62) | (four >> 61);
        }
        // The continuation bytes that the leads call for are exactly those there are, and no
        // sequence within end reaches past it.
        const std::uint64_t called = (twoOrMore << 1) | (threeOrMore << 2) | (four << 3);
        faults = (faults | (called ^ continuation)) & within;
        const bool reachesPast = end < 64 ? ((called >> end) & 1u) != 0 : calledPastTheBlock != 0;
        const std::uint64_t leads = ~continuation & within;
        return { leads, twoOrMore & leads, threeOrMore & leads, four & leads,
            faults == 0 && !reachesPast };
    }

    // Decodes the well-formed sequences of one or two bytes that start at the leads of a block
    // and returns the end of what it wrote.
    [[gnu::always_inline]] inline char16_t *decodeUpToTwo(
        __m512i block, const BlockShape &shape, char16_t *out)
    {
        for (std::size_t half = 0; half < 2; ++half) {
            // Each byte with the one after it; a lead of two bytes gives its five bits above the
            // six of the byte after it.
            const __m512i pair = _mm512_permutexvar_epi8(loadTable(bytePairs[half]), block);
            const __m512i twoBytes =
                _mm512_maddubs_epi16(_mm512_and_si512(pair, lanes16(0x3F1F)), lanes16(0x0140));
            const auto two = static_cast<__mmask32>(shape.twoOrMore >> (32 * half));
            const __m512i units =
                _mm512_mask_blend_epi16(two, _mm512_and_si512(pair, lanes16(0xFF)), twoBytes);
            const auto keep = static_cast<__mmask32>(shape.leads >> (32 * half));
            const auto count =
                static_cast<std::size_t>(std::popcount(static_cast<std::uint32_t>(keep)));
            _mm512_mask_storeu_epi16(out, static_cast<__mmask32>(lowBits(count)),
                _mm512_maskz_compress_epi16(keep, units));
            out += count;
        }
        return out;
    }

    // Decodes the well-formed sequences of one to three bytes, or with four set of one to
    // four, that start at the leads of a block, 32 units at a time in 16-bit lanes, and
    // returns the end of what it wrote. Each lane gathers the bytes from its sequence's lead
    // on. A sequence of four bytes gives two units: its lead surrogate from its first three
    // bytes, in the lane of its lead, and its trail surrogate from its last two, in a lane of
    // its own that starts at its third byte.
    template <bool four>
    [[gnu::always_inline]] inline char16_t *decodeInLanes(
        __m512i block, const BlockShape &shape, char16_t *out)
    {
        const std::uint64_t starts = four ? shape.leads | (shape.four << 2) : shape.leads;
        const __m512i positions = _mm512_maskz_compress_epi8(starts, loadTable(byteNumbers));
        const auto units = static_cast<std::size_t>(std::popcount(starts));
        // By unit in order: those of sequences of two bytes or more, of three, and the
        // surrogates.
        const std::uint64_t twoOrMore = _pext_u64(shape.twoOrMore, starts);
        const std::uint64_t three = _pext_u64(shape.threeOrMore & ~shape.four, starts);
        const std::uint64_t leadSurrogate = four ? _pext_u64(shape.four, starts) : 0;
        const std::uint64_t trailSurrogate = four ? _pext_u64(shape.four << 2, starts) : 0;
        // With sequences of four bytes the count of units goes either way around 32 at random:
        // both halves are always taken, the second stored under an empty mask where it holds
        // none.
        const std::uint64_t stored = lowBits(units);
        for (std::size_t first = 0; first < (four ? 64 : units); first += 32) {
            const __m512i start =
                _mm512_cvtepu8_epi16(first == 0 ? _mm512_castsi512_si256(positions)
                                                : _mm512_extracti64x4_epi64(positions, 1));
            // Each lane's first byte with the one after it, and the byte after that.
            const __m512i leadAndSecond = _mm512_permutexvar_epi8(
                _mm512_add_epi8(
                    _mm512_or_si512(start, _mm512_slli_epi16(start, 8)), lanes16(0x0100)),
                block);
            const __m512i third =
                _mm512_permutexvar_epi8(_mm512_add_epi16(start, lanes16(2)), block);
            const auto isThree = static_cast<__mmask32>(three >> first);
            const auto isTwoOrMore = static_cast<__mmask32>(twoOrMore >> first);
            const auto isLead = static_cast<__mmask32>(leadSurrogate >> first);
            const auto isTrail = static_cast<__mmask32>(trailSurrogate >> first);
            // The bits of the first byte below its marks, above the six of the next byte: five
            // for two bytes, four for three; for a lead surrogate the three of F0..F4, for a
            // trail surrogate the lowest four of the sequence's third byte.
            __m512i payload = _mm512_mask_mov_epi16(lanes16(0x3F1F), isThree, lanes16(0x3F0F));
            if constexpr (four) {
                payload = _mm512_mask_mov_epi16(payload, isLead, lanes16(0x3F07));
                payload = _mm512_mask_mov_epi16(payload, isTrail, lanes16(0x3F0F));
            }
            const __m512i upper =
                _mm512_maddubs_epi16(_mm512_and_si512(leadAndSecond, payload), lanes16(0x0140));
            const __m512i threeBytes = _mm512_or_si512(
                _mm512_slli_epi16(upper, 6), _mm512_and_si512(third, lanes16(0x3F)));
            __m512i result = _mm512_and_si512(leadAndSecond, lanes16(0xFF));
            result = _mm512_mask_mov_epi16(result, isTwoOrMore, upper);
            result = _mm512_mask_mov_epi16(result, isThree, threeBytes);
            if constexpr (four) {
                // The code point less 0x10000, shifted down by ten: the two bits of the third
                // byte above its lowest four join those of the first two.
                const __m512i leadUnit = _mm512_add_epi16(
                    _mm512_add_epi16(_mm512_slli_epi16(upper, 2),
                        _mm512_and_si512(_mm512_srli_epi16(third, 4), lanes16(0x03))),
                    lanes16(0xD800 - 0x40));
                result = _mm512_mask_mov_epi16(result, isLead, leadUnit);
                result =
                    _mm512_mask_mov_epi16(result, isTrail, _mm512_or_si512(upper, lanes16(0xDC00)));
            }
            _mm512_mask_storeu_epi16(out + first, static_cast<__mmask32>(stored >> first), result);
        }
        return out + units;
    }

    // The code page.

    // The character of each byte 0x80..0x9F.
    alignas(
        64) constexpr std::array<char16_t, 32> charactersOf80To9F = windows1252::charactersOf80To9F;

    // The low byte of each of 64 16-bit lanes, of two vectors.
    alignas(64) constexpr std::array<std::uint8_t, 64> lowBytes = [] {
        std::array<std::uint8_t, 64> numbers {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            numbers[byte] = static_cast<std::uint8_t>(2 * byte);
        return numbers;
    }();

    // The high byte of each of 64 16-bit lanes, of two vectors.
    alignas(64) constexpr std::array<std::uint8_t, 64> highBytes = [] {
        std::array<std::uint8_t, 64> numbers {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            numbers[byte] = static_cast<std::uint8_t>(2 * byte + 1);
        return numbers;
    }();

    // The characters of 0x80..0x9F by a key of their own, the sum of their low and high byte
    // modulo 128, which no two of them share: by key, the character's low and high byte and its
    // byte in the code page, each in two vectors of 64 for the two-table byte permute, which
    // takes the lowest seven bits of each index. A key that no character has holds a low and
    // high byte of another key, which no unit of this key matches.
    struct KeyTables
    {
        alignas(64) std::array<std::uint8_t, 128> low;
        alignas(64) std::array<std::uint8_t, 128> high;
        alignas(64) std::array<std::uint8_t, 128> byte;
    };

    constexpr KeyTables keyTables = [] {
        KeyTables tables {};
        for (std::size_t key = 0; key < 128; ++key)
            tables.low[key] = static_cast<std::uint8_t>(key + 1);
        for (std::size_t index = 0; index < charactersOf80To9F.size(); ++index) {
            const unsigned unit = charactersOf80To9F[index];
            const std::size_t key = ((unit & 0xFFu) + (unit >> 8)) % 128;
            tables.low[key] = static_cast<std::uint8_t>(unit & 0xFFu);
            tables.high[key] = static_cast<std::uint8_t>(unit >> 8);
            tables.byte[key] = static_cast<std::uint8_t>(0x80 + index);
        }
        return tables;
    }();

    static_assert(
        [] {
            std::array<bool, 128> taken {};
            for (const char16_t unit : charactersOf80To9F) {
                const std::size_t key = ((unit & 0xFFu) + (unit >> 8u)) % 128;
                if (taken[key])
                    return false;
                taken[key] = true;
            }
            return true;
        }(),
        "two characters share a key");

    // The first and the second half of a table of 128 bytes.
    __m512i firstHalf(const std::array<std::uint8_t, 128> &table)
    {
        return _mm512_load_si512(table.data());
    }
    __m512i secondHalf(const std::array<std::uint8_t, 128> &table)
    {
        return _mm512_load_si512(table.data() + 64);
    }

} // namespace

// Blocks of 32 units, each by the widest way that its kind of characters allows: ASCII (after
// a stretch of ASCII alone, for as long as it lasts, 64 units at a time), below U+0800, from
// U+0800 on without surrogates, or anything.
//
// The output holds three bytes per unit still to come, so every full store fits.
Progress encodeUtf8(const char16_t *text, std::size_t size, char *out)
{
    char *const begin = out;
    bool asciiStretch = false;
    std::size_t index = 0;
    while (index + 32 <= size) {
        if (asciiStretch) {
            // ASCII goes on in a loop of its own for as long as it lasts.
            while (index + 64 <= size) {
                const __m512i first = _mm512_loadu_si512(text + index);
                const __m512i second = _mm512_loadu_si512(text + index + 32);
                if (_mm512_test_epi16_mask(_mm512_or_si512(first, second), lanes16(0xFF80)) != 0)
                    break;
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm512_cvtepi16_epi8(first));
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i *>(out + 32), _mm512_cvtepi16_epi8(second));
                index += 64;
                out += 64;
            }
            while (index + 32 <= size) {
                const __m512i ascii = _mm512_loadu_si512(text + index);
                if (_mm512_test_epi16_mask(ascii, lanes16(0xFF80)) != 0)
                    break;
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm512_cvtepi16_epi8(ascii));
                index += 32;
                out += 32;
            }
            if (index + 32 > size)
                return { index, static_cast<std::size_t>(out - begin) };
        }
        const std::size_t stretchEnd = index + stretchLength;
        // The rest of the stretch, with its characters beyond ASCII gathered as it goes.
        __mmask32 nonAsciiSeen = 0;
        while (index < stretchEnd && index + 32 <= size) {
            const __m512i units = _mm512_loadu_si512(text + index);
            const __mmask32 nonAscii = _mm512_test_epi16_mask(units, lanes16(0xFF80));
            nonAsciiSeen |= nonAscii;
            const __mmask32 from800 = _mm512_test_epi16_mask(units, lanes16(0xF800));
            if (from800 == 0) {
                out = encodeBelow800(units, nonAscii, out);
                index += 32;
                continue;
            }
            const __mmask32 surrogates =
                _mm512_cmpeq_epi16_mask(_mm512_and_si512(units, lanes16(0xF800)), lanes16(0xD800));
            if (surrogates == 0 && from800 == 0xFFFFFFFFu) {
                out = encodeAbove800(units, out);
                index += 32;
                continue;
            }
            // The unit after the block, and room for the full stores of both halves: 113 bytes
            // from out on, where 48 units still to come leave over 140.
            if (index + 48 > size)
                return { rules::afterWrittenPair(text, index),
                    static_cast<std::size_t>(out - begin) };
            out = encodeThirtyTwoMixed(text, index, units, nonAscii, from800, out);
            index += 32;
        }
        asciiStretch = nonAsciiSeen == 0;
    }
    return { rules::afterWrittenPair(text, index), static_cast<std::size_t>(out - begin) };
}

// Blocks of 64 bytes, each checked whole: a block of ASCII (in a stretch after one of ASCII
// alone) is widened at once, a well-formed one decoded by the longest sequence it holds, and
// one with anything ill-formed goes sequence by sequence. The last bytes, 64 or fewer, are one
// more block, read under a mask, up to the sequence that the end of the input cuts off.
Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out)
{
    char16_t *const begin = out;
    std::size_t stretchEnd = 0;
    // The first stretch is taken as one after ASCII: a text of ASCII alone goes through the
    // loop of ASCII from its first block on.
    bool nonAsciiSeen = false;
    bool asciiStretch = false;
    std::size_t index = 0;
    const auto decodeWellFormed = [&](__m512i block, const BlockShape &shape) {
        if (shape.threeOrMore == 0)
            out = decodeUpToTwo(block, shape, out);
        else if (shape.four == 0)
            out = decodeInLanes<false>(block, shape, out);
        else
            out = decodeInLanes<true>(block, shape, out);
    };
    // The byte after each block tells whether a sequence runs across its end.
    while (index + 64 < size) {
        if (index >= stretchEnd) {
            asciiStretch = !nonAsciiSeen;
            nonAsciiSeen = false;
            stretchEnd = index + stretchLength;
        }
        const __m512i block = _mm512_loadu_si512(bytes + index);
        const __mmask64 nonAscii = _mm512_movepi8_mask(block);
        nonAsciiSeen = nonAsciiSeen || nonAscii != 0;
        if (asciiStretch && nonAscii == 0) {
            // ASCII goes on in a loop of its own, across the ends of stretches, up to the
            // first block that holds anything else.
            __m512i ascii = block;
            while (true) {
                _mm512_storeu_si512(out, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(ascii)));
                _mm512_storeu_si512(
                    out + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(ascii, 1)));
                index += 64;
                out += 64;
                if (index + 64 > size)
                    break;
                ascii = _mm512_loadu_si512(bytes + index);
                if (_mm512_movepi8_mask(ascii) != 0)
                    break;
            }
            // The stretch that the loop ran into holds nothing but ASCII so far.
            if (index >= stretchEnd) {
                stretchEnd = index + stretchLength;
                nonAsciiSeen = false;
            }
            continue;
        }
        // A sequence across the end of the block is left to the next one, from its lead on;
        // found from the bytes themselves, the end does not wait for the block's vector work.
        std::size_t end = 64;
        if ((bytes[index + 64] & 0xC0u) == 0x80u) {
            end = 63;
            while (end > 61 && (bytes[index + end] & 0xC0u) == 0x80u)
                --end;
        }
        const BlockShape shape = shapeOf(block, end);
        if (!shape.wellFormed) {
            const std::size_t stop = index + 64;
            while (index < stop)
                index = rules::decodeNext(bytes, size, index, out);
            continue;
        }
        decodeWellFormed(block, shape);
        index += end;
    }
    if (index < size) {
        // A sequence that the end of the input cuts off, or anything ill-formed, is left to
        // the caller.
        const std::size_t left = size - index;
        std::size_t end = left;
        for (std::size_t back = 1; back <= 3 && back <= left; ++back) {
            const unsigned char byte = bytes[size - back];
            if ((byte & 0xC0u) != 0x80u) {
                const std::size_t length = byte < 0xC0u ? 1
                    : byte < 0xE0u                      ? 2
                    : byte < 0xF0u                      ? 3
                                                        : 4;
                if (length > back)
                    end = left - back;
                break;
            }
        }
        const std::uint64_t within = lowBits(left);
        const __m512i block = _mm512_maskz_loadu_epi8(within, bytes + index);
        if (_mm512_movepi8_mask(block) == 0) {
            _mm512_mask_storeu_epi16(out, static_cast<__mmask32>(within),
                _mm512_cvtepu8_epi16(_mm512_castsi512_si256(block)));
            _mm512_mask_storeu_epi16(out + 32, static_cast<__mmask32>(within >> 32),
                _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(block, 1)));
            return { size, static_cast<std::size_t>(out + left - begin) };
        }
        const BlockShape shape = shapeOf(block, end);
        if (shape.wellFormed) {
            decodeWellFormed(block, shape);
            index += end;
        }
    }
    return { index, static_cast<std::size_t>(out - begin) };
}

std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text)
{
    const __m512i table = loadTable(charactersOf80To9F);
    std::size_t index = 0;
    for (; index + 32 <= size; index += 32) {
        // Only the bytes 0x80 to 0x9F need the table, which the permute indexes by their
        // lowest five bits.
        const __m512i units = _mm512_cvtepu8_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + index)));
        const __mmask32 looked =
            _mm512_cmplt_epu16_mask(_mm512_sub_epi16(units, lanes16(0x80)), lanes16(0x20));
        _mm512_storeu_si512(
            text + index, _mm512_mask_permutexvar_epi16(units, looked, units, table));
    }
    return index;
}

std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes)
{
    const __m512i lowOfLanes = loadTable(lowBytes);
    const __m512i highOfLanes = loadTable(highBytes);
    const __m512i lowOfKey = firstHalf(keyTables.low);
    const __m512i lowOfKeyAbove = secondHalf(keyTables.low);
    const __m512i highOfKey = firstHalf(keyTables.high);
    const __m512i highOfKeyAbove = secondHalf(keyTables.high);
    const __m512i byteOfKey = firstHalf(keyTables.byte);
    const __m512i byteOfKeyAbove = secondHalf(keyTables.byte);
    const __m512i question = opaque(_mm512_set1_epi8('?'));
    const __m512i upperStart = opaque(_mm512_set1_epi8(static_cast<char>(0x80)));
    const __m512i upperCount = opaque(_mm512_set1_epi8(0x20));
    const __m512i farHigh = opaque(_mm512_set1_epi8(static_cast<char>(0xDC)));
    const __m512i highByte = lanes16(0xFF00);
    // The bytes of 64 units, taken apart into their low and high bytes: their own byte for the
    // units below 0x80 and those of 0xA0..0xFF; '?' for those that lie far from every
    // character of 0x80..0x9F (which are in U+0081..U+02DC and U+2013..U+2122), the units with
    // a high byte outside 0x00..0x03 and 0x20..0x23; the others by their key in the tables of
    // the characters of 0x80..0x9F.
    //
    // In a stretch of Latin-1 (latin), a block is first tested for units of their own byte
    // alone, on its low bytes and on both vectors of units at once, without the permute of the
    // high bytes; any other block there takes the keys at once, since in such text (and in the
    // UTF-8 form) it most likely holds characters of 0x80..0x9F. A block in which the keys find
    // none ends the stretch. Outside one, a block is first tested for units of their own byte
    // and far ones alone, which text in other scripts mostly is; a block of units of their own
    // byte alone, or one in which the keys find a character, starts a stretch.
    const auto bytesOf = [&](const __m512i first, const __m512i second, bool &latin) {
        const __m512i low = _mm512_permutex2var_epi8(first, lowOfLanes, second);
        const __m512i fromUpper = _mm512_sub_epi8(low, upperStart);
        const __mmask64 upper = _mm512_cmplt_epu8_mask(fromUpper, upperCount);
        __m512i high;
        __m512i plain;
        if (latin) {
            const __mmask32 beyond =
                _mm512_test_epi16_mask(_mm512_or_si512(first, second), highByte);
            if (_kortestz_mask64_u8(upper, beyond) != 0)
                return low;
            high = _mm512_permutex2var_epi8(first, highOfLanes, second);
            const __mmask64 own = _kandn_mask64(upper, _mm512_testn_epi8_mask(high, high));
            plain = _mm512_mask_blend_epi8(own, question, low);
        } else {
            high = _mm512_permutex2var_epi8(first, highOfLanes, second);
            const __mmask64 own = _kandn_mask64(upper, _mm512_testn_epi8_mask(high, high));
            plain = _mm512_mask_blend_epi8(own, question, low);
            if (_kortestc_mask64_u8(own, _mm512_test_epi8_mask(high, farHigh)) != 0) {
                latin = _kortestc_mask64_u8(own, own) != 0;
                return plain;
            }
        }
        const __m512i key = _mm512_add_epi8(low, high);
        const __mmask64 match = _mm512_mask_cmpeq_epi8_mask(
            _mm512_cmpeq_epi8_mask(_mm512_permutex2var_epi8(lowOfKey, key, lowOfKeyAbove), low),
            _mm512_permutex2var_epi8(highOfKey, key, highOfKeyAbove), high);
        latin = match != 0;
        // No unit of its own byte is one of the characters, so the two masks do not meet.
        return _mm512_mask_blend_epi8(
            match, plain, _mm512_permutex2var_epi8(byteOfKey, key, byteOfKeyAbove));
    };
    std::size_t index = 0;
    bool latin = true;
    for (; index + 64 <= size; index += 64)
        _mm512_storeu_si512(bytes + index,
            bytesOf(
                _mm512_loadu_si512(text + index), _mm512_loadu_si512(text + index + 32), latin));
    if (index + 32 <= size) {
        const __m512i units = _mm512_loadu_si512(text + index);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes + index),
            _mm512_castsi512_si256(bytesOf(units, units, latin)));
        index += 32;
    }
    return index;
}

} // namespace conversion::simd::avx512
