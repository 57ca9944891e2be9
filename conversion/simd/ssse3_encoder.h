// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The SSSE3 encoder. Internal to the library, with internal linkage like the rules it builds
// on.

#include "conversion/rules/utf8_steps.h"
#include "conversion/simd/implementation.h"
#include "conversion/simd/shuffle_tables.h"
#include "conversion/simd/sse2_blocks.h"
#include "conversion/simd/ssse3_shuffles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tmmintrin.h>

namespace conversion::simd {

namespace {

    // Eight units below U+0800 as one or two bytes each. Writes 16 bytes.
    void encodeEightBelow800(__m128i units, unsigned nonAscii, char *&out)
    {
        // Two bytes in each 16-bit lane: 110xxxxx from the upper five bits, then 10xxxxxx from
        // the lower six; an ASCII unit keeps its lane and only its low byte is taken.
        const __m128i twoBytes =
            _mm_or_si128(_mm_or_si128(_mm_srli_epi16(units, 6),
                             _mm_and_si128(_mm_slli_epi16(units, 8), _mm_set1_epi16(0x3F00))),
                _mm_set1_epi16(static_cast<short>(0x80C0)));
        const __m128i multiByte = _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F));
        const __m128i words =
            _mm_xor_si128(units, _mm_and_si128(_mm_xor_si128(units, twoBytes), multiByte));
        store(out, _mm_shuffle_epi8(words, load(packTable.shuffle[nonAscii].data())));
        out += packTable.length[nonAscii];
    }

    // Eight units from U+0800 on, none of them a surrogate, as three bytes each: 1110xxxx from
    // the upper four bits, then 10xxxxxx twice. Writes 24 bytes.
    void encodeEightAbove800(__m128i units, char *&out)
    {
        const __m128i sixBits = _mm_set1_epi16(0x3F);
        const __m128i continuation = _mm_set1_epi16(0x80);
        // The first two bytes of each unit in its lane, the last bytes packed into eight.
        const __m128i firstTwo = _mm_or_si128(
            _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0)),
            _mm_slli_epi16(
                _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), sixBits), continuation), 8));
        const __m128i lasts =
            _mm_packus_epi16(_mm_or_si128(_mm_and_si128(units, sixBits), continuation), units);
        constexpr char none = static_cast<char>(0x80);
        const __m128i head = _mm_or_si128(
            _mm_shuffle_epi8(firstTwo,
                _mm_setr_epi8(0, 1, none, 2, 3, none, 4, 5, none, 6, 7, none, 8, 9, none, 10)),
            _mm_shuffle_epi8(lasts,
                _mm_setr_epi8(none, none, 0, none, none, 1, none, none, 2, none, none, 3, none,
                    none, 4, none)));
        const __m128i tail = _mm_or_si128(_mm_shuffle_epi8(firstTwo,
                                              _mm_setr_epi8(11, none, 12, 13, none, 14, 15, none,
                                                  none, none, none, none, none, none, none, none)),
            _mm_shuffle_epi8(lasts,
                _mm_setr_epi8(none, 5, none, none, 6, none, none, 7, none, none, none, none, none,
                    none, none, none)));
        store(out, head);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), tail);
        out += 24;
    }

    // Eight units in 16-bit lanes, with the unit before and after each: a pair is written at
    // its lead as four bytes and its trail writes none; a lone surrogate becomes U+FFFD. Each
    // unit's bytes are worked out in 16-bit lanes, one byte of them per vector, and put
    // together into 32-bit words at the end. Writes up to 32 bytes.
    void encodeEightMixed(__m128i units, __m128i next, __m128i previous, char *&out)
    {
        const __m128i tenBits = lanes16(0xFC00);
        const __m128i leadBits = lanes16(0xD800);
        const __m128i trailBits = lanes16(0xDC00);
        const __m128i lead = _mm_cmpeq_epi16(_mm_and_si128(units, tenBits), leadBits);
        const __m128i trail = _mm_cmpeq_epi16(_mm_and_si128(units, tenBits), trailBits);
        const __m128i pair =
            _mm_and_si128(lead, _mm_cmpeq_epi16(_mm_and_si128(next, tenBits), trailBits));
        const __m128i pairedTrail =
            _mm_and_si128(trail, _mm_cmpeq_epi16(_mm_and_si128(previous, tenBits), leadBits));
        const __m128i code = select(_mm_or_si128(lead, trail), lanes16(0xFFFD), units);

        // A character below U+10000: one to three bytes of code.
        const __m128i sixBits = lanes16(0x3F);
        const __m128i continuation = lanes16(0x80);
        const __m128i twoOrMore = unitsAbove(code, 0x7F);
        const __m128i threeOrMore = unitsAbove(code, 0x7FF);
        const __m128i low = _mm_or_si128(_mm_and_si128(code, sixBits), continuation);
        const __m128i middle =
            _mm_or_si128(_mm_and_si128(_mm_srli_epi16(code, 6), sixBits), continuation);
        __m128i first =
            select(twoOrMore, _mm_or_si128(_mm_srli_epi16(code, 6), lanes16(0xC0)), code);
        first = select(threeOrMore, _mm_or_si128(_mm_srli_epi16(code, 12), lanes16(0xE0)), first);
        __m128i second = select(threeOrMore, middle, low);
        __m128i third = low;

        // A pair: its bits above the lowest ten are those of the lead plus 0x40, the lowest
        // ten those of the trail.
        const __m128i upper = _mm_add_epi16(_mm_sub_epi16(units, leadBits), lanes16(0x40));
        first = select(pair, _mm_or_si128(_mm_srli_epi16(upper, 8), lanes16(0xF0)), first);
        second = select(pair,
            _mm_or_si128(_mm_and_si128(_mm_srli_epi16(upper, 2), sixBits), continuation), second);
        third = select(pair,
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(upper, lanes16(3)), 4),
                             _mm_and_si128(_mm_srli_epi16(next, 6), lanes16(0x0F))),
                continuation),
            third);
        const __m128i fourth = _mm_or_si128(_mm_and_si128(next, sixBits), continuation);

        const __m128i firstTwo = _mm_or_si128(first, _mm_slli_epi16(second, 8));
        const __m128i lastTwo = _mm_or_si128(third, _mm_slli_epi16(fourth, 8));

        // The set masks are -1, so subtracting them counts the bytes; a paired trail has none.
        const __m128i counts = _mm_andnot_si128(pairedTrail,
            _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(lanes16(1), twoOrMore), threeOrMore), pair));
        // l0 + 5 l1 in each 32-bit lane, packed to 16 bits, then (l0 + 5 l1) + 25 (l2 + 5 l3).
        const __m128i byPairs = _mm_madd_epi16(counts, _mm_set_epi16(5, 1, 5, 1, 5, 1, 5, 1));
        const __m128i entries = _mm_madd_epi16(
            _mm_packs_epi32(byPairs, byPairs), _mm_set_epi16(25, 1, 25, 1, 25, 1, 25, 1));
        spreadFour(_mm_unpacklo_epi16(firstTwo, lastTwo),
            static_cast<std::size_t>(_mm_cvtsi128_si32(entries)), out);
        spreadFour(_mm_unpackhi_epi16(firstTwo, lastTwo),
            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(entries, 4))), out);
    }

    // Sixteen units of any kind, from a block that is not the first one. Reads the unit
    // before and the one after the block, and needs room for 16 bytes past the start of each
    // group of four units.
    char *encodeSixteenMixed(const char16_t *units, char *out)
    {
        for (std::size_t half = 0; half < 16; half += 8)
            encodeEightMixed(
                load(units + half), load(units + half + 1), load(units + half - 1), out);
        return out;
    }

    // Where a stretch of blocks ended, and how many of them held a unit outside ASCII.
    struct Stretch
    {
        std::size_t index;
        char *out;
        unsigned nonAsciiBlocks;
        // Whether it ended by the end given, not before a block near the end of the text that
        // is left to the unit-by-unit encoder.
        bool whole;
    };

    // Encodes blocks of 16 units from index while they end by end. Dense takes every block
    // below U+0800 through one path.
    //
    // The output holds at least one byte per unit still to come, so a full store of 16 bytes
    // fits wherever 16 units remain, and n bytes more where n more units remain.
    template <bool dense>
    Stretch encodeStretch(
        const char16_t *text, std::size_t size, std::size_t index, std::size_t end, char *out)
    {
        unsigned nonAsciiBlocks = 0;
        while (index + 16 <= end) {
            const __m128i first = load(text + index);
            const __m128i second = load(text + index + 8);
            const auto nonAscii = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_packs_epi16(unitsAbove(first, 0x7F), unitsAbove(second, 0x7F))));
            if constexpr (dense) {
                // Adding without wrap sets the top bit of each unit from U+0800 on.
                const auto from800 = static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu16(
                                         _mm_or_si128(first, second), lanes16(0x7800))))
                    & 0xAAAAu;
                if (from800 == 0 && index + 24 <= size) {
                    nonAsciiBlocks += nonAscii != 0 ? 1 : 0;
                    encodeEightBelow800(first, nonAscii & 0xFFu, out);
                    encodeEightBelow800(second, nonAscii >> 8, out);
                    index += 16;
                    continue;
                }
            }
            if (nonAscii == 0) {
                store(out, _mm_packus_epi16(first, second));
                index += 16;
                out += 16;
                continue;
            }
            ++nonAsciiBlocks;
            // The rarer kinds of block write through a copy of the output position, so that
            // the position itself can stay in a register.
            char *written = out;
            const BlockKind kind = kindOf(first, second);
            if (kind == BlockKind::Below800 && index + 24 <= size) {
                encodeEightBelow800(first, nonAscii & 0xFFu, written);
                encodeEightBelow800(second, nonAscii >> 8, written);
            } else if (kind == BlockKind::Above800) {
                encodeEightAbove800(first, written);
                encodeEightAbove800(second, written);
            } else if (index > 0 && index + 32 <= size) {
                // Each group of four leaves at least 16 units, so 15 bytes, after its start.
                written = encodeSixteenMixed(text + index, written);
            } else if (index + 19 <= size) {
                rules::encodeMixed(text, index, written);
            } else {
                return { index, out, nonAsciiBlocks, false };
            }
            out = written;
            index += 16;
        }
        return { index, out, nonAsciiBlocks, true };
    }

    // Encodes blocks of 16 units while enough remain and says how far it got.
    Progress encodeBlocks(const char16_t *text, std::size_t size, char *out)
    {
        char *const begin = out;
        // Blocks of ASCII go fastest by a test for them first. Where most blocks hold a letter
        // outside ASCII, as in German prose, that test goes one way or the other at random and the
        // processor mispredicts it a third of the time; there every block below U+0800 takes one
        // path whose cost does not depend on where the letters fall. Each stretch of text takes
        // the way that suited the stretch before it.
        constexpr std::size_t stretchLength = 256;
        constexpr unsigned denseBlocks = 3;
        bool dense = false;
        std::size_t index = 0;
        while (index + 16 <= size) {
            const std::size_t stretchEnd = std::min(size, index + stretchLength);
            const Stretch stretch = dense
                ? encodeStretch<true>(text, size, index, stretchEnd, out)
                : encodeStretch<false>(text, size, index, stretchEnd, out);
            index = stretch.index;
            out = stretch.out;
            if (!stretch.whole)
                break;
            dense = stretch.nonAsciiBlocks >= denseBlocks;
        }
        return { rules::afterWrittenPair(text, index), static_cast<std::size_t>(out - begin) };
    }

} // namespace

} // namespace conversion::simd
