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

    // By the length of a character (0 to 4), the marks of its lead byte and of the
    // continuation bytes after it.
    alignas(64) constexpr std::array<std::uint32_t, 16> byteMarks = { 0x80808000, 0x80808000,
        0x808080C0, 0x808080E0, 0x808080F0 };

    // By the count of leading zeros of a code point's 32 bits (32 taken as 0): the length of
    // its UTF-8 form, and the shift that moves it up to where a four-byte character stands.
    constexpr std::size_t lengthOfZeros(std::size_t zeros)
    {
        return zeros == 0 || zeros > 24 ? 1 : zeros > 20 ? 2 : zeros > 15 ? 3 : 4;
    }
    alignas(64) constexpr std::array<std::array<std::uint32_t, 16>, 2> lengthByZeros = [] {
        std::array<std::array<std::uint32_t, 16>, 2> lengths {};
        for (std::size_t zeros = 0; zeros < 32; ++zeros)
            lengths[zeros / 16][zeros % 16] = static_cast<std::uint32_t>(lengthOfZeros(zeros));
        return lengths;
    }();
    alignas(64) constexpr std::array<std::array<std::uint32_t, 16>, 2> shiftByZeros = [] {
        std::array<std::array<std::uint32_t, 16>, 2> shifts {};
        for (std::size_t zeros = 0; zeros < 32; ++zeros)
            shifts[zeros / 16][zeros % 16] =
                static_cast<std::uint32_t>(24 - 6 * lengthOfZeros(zeros));
        return shifts;
    }();

    // The byte number within its 32-bit lane, and each lane's lowest byte in all four of its
    // bytes.
    alignas(64) constexpr std::array<std::uint8_t, 64> bytesInLane = [] {
        std::array<std::uint8_t, 64> numbers {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            numbers[byte] = static_cast<std::uint8_t>(byte & 3);
        return numbers;
    }();
    alignas(64) constexpr std::array<std::uint8_t, 64> lowestOfLane = [] {
        std::array<std::uint8_t, 64> bytes {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            bytes[byte] = static_cast<std::uint8_t>(byte & ~std::size_t { 3 } & 15);
        return bytes;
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
        // Every low byte, and each high byte that holds a continuation byte.
        const std::uint64_t keep =
            0x5555555555555555u | _mm512_test_epi8_mask(words, lanes16(0x8080));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, words));
        return out + std::popcount(keep);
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

    // Encodes the 16 units from text[index] on, of any kind, and returns the end of what it
    // wrote: each character's bytes are put together in a 32-bit lane, a surrogate pair's at
    // its lead, and one compress keeps them. A lone surrogate becomes U+FFFD. Reads the unit
    // before the block and the one after it; writes only the bytes it keeps.
    [[gnu::always_inline]] inline char *encodeSixteenMixed(
        const char16_t *text, std::size_t index, char *out)
    {
        const __m512i units = _mm512_cvtepu16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + index)));
        const __m512i next = _mm512_cvtepu16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + index + 1)));
        const __m512i tenBits = _mm512_and_si512(units, lanes32(0xFC00));
        const unsigned lead = _mm512_cmpeq_epi32_mask(tenBits, lanes32(0xD800));
        const unsigned trail = _mm512_cmpeq_epi32_mask(tenBits, lanes32(0xDC00));
        const auto leadBefore = static_cast<unsigned>(index > 0 && rules::isLead(text[index - 1]));
        const auto trailAfter = static_cast<unsigned>(rules::isTrail(text[index + 16]));
        const auto pair = static_cast<__mmask16>(lead & ((trail >> 1) | (trailAfter << 15)));
        const auto pairedTrail = static_cast<__mmask16>(trail & ((lead << 1) | leadBefore));

        // A pair: 0x10000 plus the lowest ten bits of the lead above those of the trail.
        const __m512i pairCode =
            _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(units, 10), next),
                lanes32(0x10000u - (0xD800u << 10) - 0xDC00u));
        __m512i code =
            _mm512_mask_mov_epi32(units, static_cast<__mmask16>(lead | trail), lanes32(0xFFFD));
        code = _mm512_mask_mov_epi32(code, pair, pairCode);

        // The length and the shift by the count of leading zeros, 11 to 32 (32 read as 0).
        const __m512i zeros = _mm512_lzcnt_epi32(code);
        const __m512i length = _mm512_maskz_permutex2var_epi32(static_cast<__mmask16>(~pairedTrail),
            loadTable(lengthByZeros[0]), zeros, loadTable(lengthByZeros[1]));
        const __m512i shift = _mm512_permutex2var_epi32(
            loadTable(shiftByZeros[0]), zeros, loadTable(shiftByZeros[1]));
        const __m512i groups =
            _mm512_multishift_epi64_epi8(loadTable(groupOffsets), _mm512_sllv_epi32(code, shift));
        const __m512i bytes = _mm512_or_si512(_mm512_and_si512(groups, lanes32(0x3F3F3FFF)),
            _mm512_permutexvar_epi32(length, loadTable(byteMarks)));

        const __mmask64 keep = _mm512_cmplt_epu8_mask(
            loadTable(bytesInLane), _mm512_shuffle_epi8(length, loadTable(lowestOfLane)));
        const auto count =
            static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(keep)));
        _mm512_mask_storeu_epi8(out, lowBits(count), _mm512_maskz_compress_epi8(keep, bytes));
        return out + count;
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

    // The slot tables of the code page's way back, in 16-bit lanes: the displacement of each
    // key's upper four bits (twice, so that bit 4 of the index does not matter), and by slot the
    // character and its byte.
    struct WideSlotTables
    {
        alignas(64) std::array<std::uint16_t, 32> displacement;
        alignas(64) std::array<std::uint16_t, 32> character;
        alignas(64) std::array<std::uint16_t, 32> byte;
    };

    constexpr WideSlotTables wideSlotTables = [] {
        WideSlotTables tables {};
        const auto &slots = windows1252::slotTable;
        for (std::size_t index = 0; index < 32; ++index) {
            tables.displacement[index] = windows1252::slotDisplacement[index % 16];
            tables.character[index] = static_cast<std::uint16_t>(
                slots.low[index / 16][index % 16] | (slots.high[index / 16][index % 16] << 8));
            tables.byte[index] = slots.byte[index / 16][index % 16];
        }
        return tables;
    }();

} // namespace

// Blocks of 32 units, each by the widest way that its kind of characters allows: ASCII (in a
// stretch after one of ASCII alone), below U+0800, from U+0800 on without surrogates, or
// anything, 16 units at a time.
//
// The output holds three bytes per unit still to come, so every full store fits.
Progress encodeUtf8(const char16_t *text, std::size_t size, char *out)
{
    char *const begin = out;
    std::size_t stretchEnd = 0;
    bool nonAsciiSeen = true;
    bool asciiStretch = false;
    std::size_t index = 0;
    while (index + 32 <= size) {
        if (index >= stretchEnd) {
            asciiStretch = !nonAsciiSeen;
            nonAsciiSeen = false;
            stretchEnd = index + stretchLength;
        }
        const __m512i units = _mm512_loadu_si512(text + index);
        const __mmask32 nonAscii = _mm512_test_epi16_mask(units, lanes16(0xFF80));
        nonAsciiSeen = nonAsciiSeen || nonAscii != 0;
        if (asciiStretch && nonAscii == 0) {
            // ASCII goes on in a loop of its own up to the end of the stretch.
            __m512i ascii = units;
            while (true) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm512_cvtepi16_epi8(ascii));
                index += 32;
                out += 32;
                if (index >= stretchEnd || index + 32 > size)
                    break;
                ascii = _mm512_loadu_si512(text + index);
                if (_mm512_test_epi16_mask(ascii, lanes16(0xFF80)) != 0)
                    break;
            }
            continue;
        }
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
        if (index + 32 >= size)
            break;
        out = encodeSixteenMixed(text, index, out);
        out = encodeSixteenMixed(text, index + 16, out);
        index += 32;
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
    const __m512i displacement = _mm512_load_si512(wideSlotTables.displacement.data());
    const __m512i slotCharacter = _mm512_load_si512(wideSlotTables.character.data());
    const __m512i slotByte = _mm512_load_si512(wideSlotTables.byte.data());
    // The bytes of 32 units, each in the low byte of its lane.
    const auto bytesOf = [&](const __m512i units) {
        // Units below U+0100 outside 0x80..0x9F are the bytes of their own number.
        const __mmask32 own = _mm512_cmplt_epu16_mask(units, lanes16(0x100))
            & ~_mm512_cmplt_epu16_mask(_mm512_sub_epi16(units, lanes16(0x80)), lanes16(0x20));
        if (own == 0xFFFFFFFFu)
            return units;
        // The perfect hash of the code page's way back, as the SSSE3 toAnsi takes it.
        const __m512i key = _mm512_add_epi16(units, _mm512_srli_epi16(units, 8));
        const __m512i slot = _mm512_add_epi16(_mm512_and_si512(key, lanes16(0x0F)),
            _mm512_permutexvar_epi16(_mm512_srli_epi16(key, 4), displacement));
        const __mmask32 match =
            _mm512_cmpeq_epi16_mask(_mm512_permutexvar_epi16(slot, slotCharacter), units);
        const __m512i found = _mm512_mask_permutexvar_epi16(lanes16('?'), match, slot, slotByte);
        return _mm512_mask_blend_epi16(own, found, units);
    };
    std::size_t index = 0;
    // 64 units at a time, their bytes packed by one permute.
    for (; index + 64 <= size; index += 64) {
        const __m512i first = bytesOf(_mm512_loadu_si512(text + index));
        const __m512i second = bytesOf(_mm512_loadu_si512(text + index + 32));
        _mm512_storeu_si512(
            bytes + index, _mm512_permutex2var_epi8(first, loadTable(lowBytes), second));
    }
    if (index + 32 <= size) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes + index),
            _mm512_cvtepi16_epi8(bytesOf(_mm512_loadu_si512(text + index))));
        index += 32;
    }
    return index;
}

} // namespace conversion::simd::avx512
