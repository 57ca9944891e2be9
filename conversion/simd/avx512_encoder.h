// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The blocks that the AVX-512 encoder takes at once. Internal to the AVX-512 implementation,
// with internal linkage, and included only where its instruction sets are enabled.

#include "conversion/rules/utf8_steps.h"
#include "conversion/simd/avx512_vectors.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace conversion::simd::avx512 {

namespace {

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

} // namespace

} // namespace conversion::simd::avx512
