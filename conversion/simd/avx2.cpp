// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The AVX2 implementation: the encoder 16 units at a time, by the kind of each block (runs of
// ASCII 32 at a time), and the code page both ways, 32 bytes or units at a time. The decoder gains
// nothing from AVX2: the table takes the SSSE3 one. Built with AVX2 and POPCNT enabled for this
// file only; the library calls in here only where the processor has them.
#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/implementation.h"
#include "conversion/simd/shuffle_tables.h"
#include "conversion/simd/sse2_blocks.h"
#include "conversion/simd/ssse3_shuffles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace conversion::simd::avx2 {

namespace {

    __m256i wideLanes16(std::uint16_t value)
    {
        return _mm256_set1_epi16(static_cast<short>(value));
    }

    __m256i wideLoad(const char16_t *from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
    }

    __m256i wideSelect(__m256i mask, __m256i whenSet, __m256i otherwise)
    {
        return _mm256_blendv_epi8(otherwise, whenSet, mask);
    }

    // Set lanes for the units above limit, compared without sign.
    __m256i wideUnitsAbove(__m256i units, std::uint16_t limit)
    {
        return _mm256_cmpgt_epi16(_mm256_xor_si256(units, wideLanes16(0x8000)),
            wideLanes16(static_cast<std::uint16_t>(limit ^ 0x8000u)));
    }

    // The 16 bytes of a table half in both halves of a vector, for the shuffles within each
    // half.
    __m256i broadcast(const std::array<std::uint8_t, 16> &half)
    {
        return _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(half.data())));
    }

    // lookUp of the SSSE3 steps, 32 lanes at a time.
    __m256i wideLookUp(const std::array<std::uint8_t, 16> (&halves)[2], __m256i slot, __m256i upper)
    {
        return _mm256_blendv_epi8(_mm256_shuffle_epi8(broadcast(halves[0]), slot),
            _mm256_shuffle_epi8(broadcast(halves[1]), slot), upper);
    }

    // bytesFrom80To9F of the SSE2 steps, 32 bytes at a time.
    __m256i wideBytesFrom80To9F(__m256i bytes)
    {
        return _mm256_cmpgt_epi8(_mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xE0))),
            _mm256_set1_epi8(0x5F));
    }

    // The twin of the SSSE3 encoder's encodeSixteenMixed. Encodes 16 units of any kind, as the
    // encoder does them, and returns the end of what it
    // wrote: a surrogate pair is written at its lead, a lone surrogate becomes U+FFFD. Reads the
    // unit before and the one after the block, and needs room for 16 bytes past the start of
    // each group of four units.
    char *encodeSixteenMixed(const char16_t *units, char *out)
    {
        const __m256i unit = wideLoad(units);
        const __m256i next = wideLoad(units + 1);
        const __m256i previous = wideLoad(units - 1);

        const __m256i tenBits = wideLanes16(0xFC00);
        const __m256i leadBits = wideLanes16(0xD800);
        const __m256i trailBits = wideLanes16(0xDC00);
        const __m256i lead = _mm256_cmpeq_epi16(_mm256_and_si256(unit, tenBits), leadBits);
        const __m256i trail = _mm256_cmpeq_epi16(_mm256_and_si256(unit, tenBits), trailBits);
        const __m256i pair =
            _mm256_and_si256(lead, _mm256_cmpeq_epi16(_mm256_and_si256(next, tenBits), trailBits));
        const __m256i pairedTrail = _mm256_and_si256(
            trail, _mm256_cmpeq_epi16(_mm256_and_si256(previous, tenBits), leadBits));
        const __m256i code = wideSelect(_mm256_or_si256(lead, trail), wideLanes16(0xFFFD), unit);

        // A character below U+10000: one to three bytes of code.
        const __m256i sixBits = wideLanes16(0x3F);
        const __m256i continuation = wideLanes16(0x80);
        const __m256i twoOrMore = wideUnitsAbove(code, 0x7F);
        const __m256i threeOrMore = wideUnitsAbove(code, 0x7FF);
        const __m256i low = _mm256_or_si256(_mm256_and_si256(code, sixBits), continuation);
        const __m256i middle =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(code, 6), sixBits), continuation);
        __m256i first = wideSelect(
            twoOrMore, _mm256_or_si256(_mm256_srli_epi16(code, 6), wideLanes16(0xC0)), code);
        first = wideSelect(
            threeOrMore, _mm256_or_si256(_mm256_srli_epi16(code, 12), wideLanes16(0xE0)), first);
        __m256i second = wideSelect(threeOrMore, middle, low);
        __m256i third = low;

        // A pair: its bits above the lowest ten are those of the lead plus 0x40, the lowest ten
        // those of the trail.
        const __m256i upper = _mm256_add_epi16(_mm256_sub_epi16(unit, leadBits), wideLanes16(0x40));
        first = wideSelect(
            pair, _mm256_or_si256(_mm256_srli_epi16(upper, 8), wideLanes16(0xF0)), first);
        second = wideSelect(pair,
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(upper, 2), sixBits), continuation),
            second);
        third = wideSelect(pair,
            _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(upper, wideLanes16(3)), 4),
                    _mm256_and_si256(_mm256_srli_epi16(next, 6), wideLanes16(0x0F))),
                continuation),
            third);
        const __m256i fourth = _mm256_or_si256(_mm256_and_si256(next, sixBits), continuation);

        const __m256i firstTwo = _mm256_or_si256(first, _mm256_slli_epi16(second, 8));
        const __m256i lastTwo = _mm256_or_si256(third, _mm256_slli_epi16(fourth, 8));

        // The set masks are -1, so subtracting them counts the bytes; a paired trail has none.
        const __m256i counts = _mm256_andnot_si256(pairedTrail,
            _mm256_sub_epi16(
                _mm256_sub_epi16(_mm256_sub_epi16(wideLanes16(1), twoOrMore), threeOrMore), pair));
        // l0 + 5 l1 in each 32-bit lane, packed to 16 bits, then (l0 + 5 l1) + 25 (l2 + 5 l3):
        // the entries of the groups 0 and 1 in the low half, 2 and 3 in the high one.
        const __m256i byPairs = _mm256_madd_epi16(
            counts, _mm256_set_epi16(5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1));
        const __m256i entries = _mm256_madd_epi16(_mm256_packs_epi32(byPairs, byPairs),
            _mm256_set_epi16(25, 1, 25, 1, 25, 1, 25, 1, 25, 1, 25, 1, 25, 1, 25, 1));
        alignas(32) std::uint32_t entry[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(entry), entries);

        // Interleaved within each half: the words of the units 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i lowWords = _mm256_unpacklo_epi16(firstTwo, lastTwo);
        const __m256i highWords = _mm256_unpackhi_epi16(firstTwo, lastTwo);
        spreadFour(_mm256_castsi256_si128(lowWords), entry[0], out);
        spreadFour(_mm256_castsi256_si128(highWords), entry[1], out);
        spreadFour(_mm256_extracti128_si256(lowWords, 1), entry[4], out);
        spreadFour(_mm256_extracti128_si256(highWords, 1), entry[5], out);
        return out;
    }

    // The twin of the SSSE3 encoder's encodeEightBelow800, two blocks at once. Sixteen units
    // below U+0800 as one or two bytes each, with the mask of the non-ASCII ones. Writes 32
    // bytes.
    char *encodeSixteenBelow800(__m256i units, unsigned nonAscii, char *out)
    {
        // Two bytes in each 16-bit lane: 110xxxxx from the upper five bits, then 10xxxxxx from
        // the lower six; an ASCII unit keeps its lane and only its low byte is taken.
        const __m256i twoBytes =
            _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(units, 6),
                                _mm256_and_si256(_mm256_slli_epi16(units, 8), wideLanes16(0x3F00))),
                wideLanes16(0x80C0));
        const __m256i words =
            wideSelect(_mm256_cmpgt_epi16(units, wideLanes16(0x7F)), twoBytes, units);
        const unsigned low = nonAscii & 0xFFu;
        const unsigned high = nonAscii >> 8;
        const __m256i packed = _mm256_shuffle_epi8(words,
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(packTable.shuffle[high].data()),
                reinterpret_cast<const __m128i *>(packTable.shuffle[low].data())));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
        out += packTable.length[low];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(packed, 1));
        return out + packTable.length[high];
    }

    // The twin of the SSSE3 encoder's encodeEightAbove800, two blocks at once. Sixteen units
    // from U+0800 on, none of them a surrogate, as three bytes each: 1110xxxx
    // from the upper four bits, then 10xxxxxx twice. Writes 48 bytes.
    char *encodeSixteenAbove800(__m256i units, char *out)
    {
        const __m256i sixBits = wideLanes16(0x3F);
        const __m256i continuation = wideLanes16(0x80);
        // Within each half of eight units: the first two bytes of each unit in its lane, the
        // last bytes packed into eight; the shuffles put them in order, 16 bytes and then 8.
        const __m256i firstTwo =
            _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(units, 12), wideLanes16(0xE0)),
                _mm256_slli_epi16(
                    _mm256_or_si256(
                        _mm256_and_si256(_mm256_srli_epi16(units, 6), sixBits), continuation),
                    8));
        const __m256i lasts = _mm256_packus_epi16(
            _mm256_or_si256(_mm256_and_si256(units, sixBits), continuation), units);
        constexpr char none = static_cast<char>(0x80);
        const __m256i head = _mm256_or_si256(
            _mm256_shuffle_epi8(firstTwo,
                _mm256_setr_epi8(0, 1, none, 2, 3, none, 4, 5, none, 6, 7, none, 8, 9, none, 10, 0,
                    1, none, 2, 3, none, 4, 5, none, 6, 7, none, 8, 9, none, 10)),
            _mm256_shuffle_epi8(lasts,
                _mm256_setr_epi8(none, none, 0, none, none, 1, none, none, 2, none, none, 3, none,
                    none, 4, none, none, none, 0, none, none, 1, none, none, 2, none, none, 3, none,
                    none, 4, none)));
        const __m256i tail =
            _mm256_or_si256(_mm256_shuffle_epi8(firstTwo,
                                _mm256_setr_epi8(11, none, 12, 13, none, 14, 15, none, none, none,
                                    none, none, none, none, none, none, 11, none, 12, 13, none, 14,
                                    15, none, none, none, none, none, none, none, none, none)),
                _mm256_shuffle_epi8(lasts,
                    _mm256_setr_epi8(none, 5, none, none, 6, none, none, 7, none, none, none, none,
                        none, none, none, none, none, 5, none, none, 6, none, none, 7, none, none,
                        none, none, none, none, none, none)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(head));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_castsi256_si128(tail));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 24), _mm256_extracti128_si256(head, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 40), _mm256_extracti128_si256(tail, 1));
        return out + 48;
    }

    // Without an SSSE3 twin: the SSSE3 encoder packs ASCII 16 units at a time inline. Writes 32
    // units of ASCII as their bytes and returns true; returns false, and writes
    // nothing, where one of them is not ASCII.
    bool encodeThirtyTwoAscii(const char16_t *units, char *out)
    {
        const __m256i first = wideLoad(units);
        const __m256i second = wideLoad(units + 16);
        if (!_mm256_testz_si256(_mm256_or_si256(first, second), wideLanes16(0xFF80)))
            return false;
        // The pack works within each half of 128 bits: its quarters come as 0, 2, 1, 3.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
            _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
        return true;
    }

} // namespace

// The twin of the SSSE3 encoder's encodeBlocks. Blocks of 16 units, each by the widest way that
// its kind of characters allows: ASCII, below
// U+0800, from U+0800 on without surrogates, anything.
//
// The output holds three bytes per unit still to come, so every store of a block fits.
Progress encodeUtf8(const char16_t *text, std::size_t size, char *out)
{
    char *const begin = out;
    // Every block below U+0800, ASCII or not, takes one way whose cost does not depend on where
    // the letters outside ASCII fall: in German prose a test for blocks of ASCII would go one
    // way or the other at random and be mispredicted a third of the time. Only in a stretch of
    // text after one of ASCII alone do blocks of ASCII take their own way, 32 units at a time.
    constexpr std::size_t stretchLength = 256;
    std::size_t stretchEnd = 0;
    unsigned nonAsciiBlocks = 1;
    bool asciiStretch = false;
    std::size_t index = 0;
    while (index + 16 <= size) {
        if (index >= stretchEnd) {
            asciiStretch = nonAsciiBlocks == 0;
            nonAsciiBlocks = 0;
            stretchEnd = index + stretchLength;
        }
        const __m256i units = wideLoad(text + index);
        if (asciiStretch && _mm256_testz_si256(units, wideLanes16(0xFF80))) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                _mm_packus_epi16(
                    _mm256_castsi256_si128(units), _mm256_extracti128_si256(units, 1)));
            index += 16;
            out += 16;
            while (index + 32 <= size && encodeThirtyTwoAscii(text + index, out)) {
                index += 32;
                out += 32;
            }
            continue;
        }
        if (_mm256_testz_si256(units, wideLanes16(0xF800))) {
            const auto below800 = [&](__m256i block) {
                const __m256i nonAsciiLanes = _mm256_cmpgt_epi16(block, wideLanes16(0x7F));
                const auto nonAscii = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_packs_epi16(_mm256_castsi256_si128(nonAsciiLanes),
                        _mm256_extracti128_si256(nonAsciiLanes, 1))));
                nonAsciiBlocks += nonAscii != 0 ? 1 : 0;
                out = encodeSixteenBelow800(block, nonAscii, out);
            };
            below800(units);
            index += 16;
            // The blocks below U+0800 that follow go two at a time in a loop of their own.
            while (index + 32 <= size && index < stretchEnd) {
                const __m256i first = wideLoad(text + index);
                const __m256i second = wideLoad(text + index + 16);
                if (!_mm256_testz_si256(_mm256_or_si256(first, second), wideLanes16(0xF800)))
                    break;
                below800(first);
                below800(second);
                index += 32;
            }
            continue;
        }
        ++nonAsciiBlocks;
        const __m256i threeBytes = wideUnitsAbove(units, 0x7FF);
        const __m256i surrogates =
            _mm256_cmpeq_epi16(_mm256_and_si256(units, wideLanes16(0xF800)), wideLanes16(0xD800));
        if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_andnot_si256(surrogates, threeBytes)))
            == 0xFFFFFFFFu) {
            out = encodeSixteenAbove800(units, out);
            index += 16;
            continue;
        }
        if (index > 0 && index + 32 <= size) {
            // Each group of four leaves at least 16 units, so 15 bytes, after its start.
            out = encodeSixteenMixed(text + index, out);
        } else if (index + 19 <= size) {
            rules::encodeMixed(text, index, out);
        } else {
            break;
        }
        index += 16;
    }
    return { rules::afterWrittenPair(text, index), static_cast<std::size_t>(out - begin) };
}

// The twin of ssse3::fromAnsi, with a choice per stretch of whether to look every block up.
std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text)
{
    const __m256i low0 = broadcast(windows1252::upperHalves.low[0]);
    const __m256i low1 = broadcast(windows1252::upperHalves.low[1]);
    const __m256i high0 = broadcast(windows1252::upperHalves.high[0]);
    const __m256i high1 = broadcast(windows1252::upperHalves.high[1]);
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i bit4 = _mm256_set1_epi8(0x10);
    constexpr std::size_t stretchLength = 256;
    bool lookUpAll = false;
    bool upperSeen = false;
    std::size_t index = 0;
    for (; index + 32 <= size; index += 32) {
        // The quarters in the order 0, 2, 1, 3, so that interleaving within each half gives
        // the characters of the bytes 0-15 and then 16-31.
        const __m256i block = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + index)), 0xD8);
        // Only the bytes 0x80 to 0x9F need the table.
        const __m256i upper = wideBytesFrom80To9F(block);
        // Where the stretch before held such bytes, every block is looked up: in prose they
        // fall at random, and a test for them would be mispredicted often.
        const bool hasUpper = _mm256_movemask_epi8(upper) != 0;
        upperSeen = upperSeen || hasUpper;
        if ((index & (stretchLength - 1)) == 0) {
            lookUpAll = upperSeen;
            upperSeen = false;
        }
        __m256i lowBytes = block;
        __m256i highBytes = _mm256_setzero_si256();
        if (lookUpAll || hasUpper) {
            const __m256i nibble = _mm256_and_si256(block, lowNibble);
            const __m256i second = _mm256_cmpeq_epi8(_mm256_and_si256(block, bit4), bit4);
            const __m256i low = _mm256_blendv_epi8(
                _mm256_shuffle_epi8(low0, nibble), _mm256_shuffle_epi8(low1, nibble), second);
            const __m256i high = _mm256_blendv_epi8(
                _mm256_shuffle_epi8(high0, nibble), _mm256_shuffle_epi8(high1, nibble), second);
            lowBytes = _mm256_blendv_epi8(block, low, upper);
            highBytes = _mm256_and_si256(upper, high);
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(text + index), _mm256_unpacklo_epi8(lowBytes, highBytes));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(text + index + 16),
            _mm256_unpackhi_epi8(lowBytes, highBytes));
    }
    return index;
}

// The twin of ssse3::toAnsi.
std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes)
{
    const auto &slots = windows1252::slotTable;
    const __m256i lowByte = wideLanes16(0x00FF);
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i bit4 = _mm256_set1_epi8(0x10);
    const __m256i displacement = broadcast(windows1252::slotDisplacement);
    std::size_t index = 0;
    for (; index + 32 <= size; index += 32) {
        // Packed within each half of 128 bits, the bytes come in the order of the quarters
        // 0, 2, 1, 3 until the store puts them back.
        const __m256i first = wideLoad(text + index);
        const __m256i second = wideLoad(text + index + 16);
        const __m256i low = _mm256_packus_epi16(
            _mm256_and_si256(first, lowByte), _mm256_and_si256(second, lowByte));
        const __m256i high =
            _mm256_packus_epi16(_mm256_srli_epi16(first, 8), _mm256_srli_epi16(second, 8));
        // Units below U+0100 outside 0x80..0x9F are the bytes of their own number.
        const __m256i own = _mm256_andnot_si256(
            wideBytesFrom80To9F(low), _mm256_cmpeq_epi8(high, _mm256_setzero_si256()));
        __m256i result = low;
        if (static_cast<unsigned>(_mm256_movemask_epi8(own)) != 0xFFFFFFFFu) {
            const __m256i key = _mm256_add_epi8(low, high);
            const __m256i slot = _mm256_add_epi8(_mm256_and_si256(key, lowNibble),
                _mm256_shuffle_epi8(
                    displacement, _mm256_and_si256(_mm256_srli_epi16(key, 4), lowNibble)));
            const __m256i upper = _mm256_cmpeq_epi8(_mm256_and_si256(slot, bit4), bit4);
            const __m256i match =
                _mm256_and_si256(_mm256_cmpeq_epi8(wideLookUp(slots.low, slot, upper), low),
                    _mm256_cmpeq_epi8(wideLookUp(slots.high, slot, upper), high));
            const __m256i found = _mm256_blendv_epi8(
                _mm256_set1_epi8('?'), wideLookUp(slots.byte, slot, upper), match);
            result = _mm256_blendv_epi8(found, low, own);
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(bytes + index), _mm256_permute4x64_epi64(result, 0xD8));
    }
    return index;
}

} // namespace conversion::simd::avx2
