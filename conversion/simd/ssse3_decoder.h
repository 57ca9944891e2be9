// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The blocks that the SSSE3 decoder takes at once, shared by the implementations that build on
// SSSE3. Internal to the library, with internal linkage, so that each file compiles them for
// its own instruction set.

#include "conversion/simd/shuffle_tables.h"
#include "conversion/simd/sse2_blocks.h"

#include <bit>
#include <cstddef>
#include <tmmintrin.h>

namespace conversion::simd {

namespace {

    // Stores the lanes of units whose bits are set in keep at out and moves out past them.
    void gatherEight(__m128i units, unsigned keep, char16_t *&out)
    {
        store(out, _mm_shuffle_epi8(units, load(gatherTable.shuffle[keep].data())));
        out += std::popcount(keep);
    }

    // A block of 16 bytes, with the mask of its non-ASCII bytes, that starts a sequence and
    // holds only ASCII and two-byte sequences (a lead C2..DF and its continuation byte) gives
    // one unit for each of them, and returns the number of bytes decoded: 16, or 15 where the
    // last byte is a lead whose continuation lies beyond the block. Any other block is left
    // alone and 0 returned. Writes up to 16 units.
    std::size_t decodeTwoByteBlock(__m128i block, unsigned nonAscii, char16_t *&out)
    {
        // A sequence or two among ASCII go faster one by one.
        if (std::popcount(nonAscii) < 6)
            return 0;
        // Compared with sign: ASCII is 0..127, continuation bytes 80..BF are below -64, leads
        // C2..DF lie from -62 to -33.
        const __m128i ascii = _mm_cmpgt_epi8(block, _mm_set1_epi8(-1));
        const __m128i continuation = _mm_cmplt_epi8(block, _mm_set1_epi8(-64));
        const __m128i lead = _mm_and_si128(
            _mm_cmpgt_epi8(block, _mm_set1_epi8(-63)), _mm_cmplt_epi8(block, _mm_set1_epi8(-32)));
        const auto asciiMask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
        const auto continuationMask = static_cast<unsigned>(_mm_movemask_epi8(continuation));
        const auto leadMask = static_cast<unsigned>(_mm_movemask_epi8(lead));
        // Every continuation byte follows a lead, and every lead but the last byte has one.
        if ((asciiMask | continuationMask | leadMask) != 0xFFFFu
            || continuationMask != ((leadMask << 1) & 0xFFFFu))
            return 0;
        const unsigned openLead = leadMask & 0x8000u;

        const __m128i zero = _mm_setzero_si128();
        const __m128i next = _mm_srli_si128(block, 1);
        const unsigned keep = ~(continuationMask | openLead) & 0xFFFFu;
        const auto unitsOf = [](__m128i bytes, __m128i following, __m128i leads) {
            const __m128i two =
                _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x1F)), 6),
                    _mm_and_si128(following, _mm_set1_epi16(0x3F)));
            return select(leads, two, bytes);
        };
        gatherEight(unitsOf(_mm_unpacklo_epi8(block, zero), _mm_unpacklo_epi8(next, zero),
                        _mm_unpacklo_epi8(lead, lead)),
            keep & 0xFFu, out);
        gatherEight(unitsOf(_mm_unpackhi_epi8(block, zero), _mm_unpackhi_epi8(next, zero),
                        _mm_unpackhi_epi8(lead, lead)),
            keep >> 8, out);
        return openLead != 0 ? 15 : 16;
    }

    // A block of 16 bytes that starts with five three-byte sequences, as in Chinese,
    // Japanese or Korean text, gives their five units and returns 15; any other block is left
    // alone and 0 returned. Writes up to 8 units.
    std::size_t decodeThreeByteBlock(__m128i block, char16_t *&out)
    {
        // Compared with sign: continuation bytes 80..BF are below -64; leads E0..EF have E as
        // their upper half.
        const auto continuationMask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(-64))));
        const auto leadMask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(static_cast<char>(0xF0))),
                _mm_set1_epi8(static_cast<char>(0xE0)))));
        if ((continuationMask & 0x7FFFu) != 0x6DB6u || (leadMask & 0x7FFFu) != 0x1249u)
            return 0;
        // Each sequence's lead and first continuation byte in a 16-bit lane, and its last byte
        // in a lane of its own.
        const __m128i leadAndSecond = _mm_shuffle_epi8(
            block, _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, -1, -1, -1, -1, -1, -1));
        const __m128i last = _mm_shuffle_epi8(
            block, _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1));
        const __m128i lead = _mm_and_si128(leadAndSecond, lanes16(0xFF));
        const __m128i second = _mm_srli_epi16(leadAndSecond, 8);
        // After E0 the second byte is at least A0 (no overlong form), after ED at most 9F (no
        // surrogate).
        const __m128i overlong = _mm_and_si128(
            _mm_cmpeq_epi16(lead, lanes16(0xE0)), _mm_cmplt_epi16(second, lanes16(0xA0)));
        const __m128i surrogate = _mm_and_si128(
            _mm_cmpeq_epi16(lead, lanes16(0xED)), _mm_cmpgt_epi16(second, lanes16(0x9F)));
        if (_mm_movemask_epi8(_mm_or_si128(overlong, surrogate)) != 0)
            return 0;
        const __m128i units =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lead, 12),
                             _mm_slli_epi16(_mm_and_si128(second, lanes16(0x3F)), 6)),
                _mm_and_si128(last, lanes16(0x3F)));
        store(out, units);
        out += 5;
        return 15;
    }

    // The blocks that the SSSE3 decoder takes at once: five three-byte sequences, or ASCII
    // with two-byte sequences.
    std::size_t decodeMultiByteBlock(__m128i block, unsigned nonAscii, char16_t *&out)
    {
        if ((nonAscii & 1u) != 0 && (_mm_cvtsi128_si32(block) & 0xF0) == 0xE0)
            return decodeThreeByteBlock(block, out);
        return decodeTwoByteBlock(block, nonAscii, out);
    }

} // namespace

} // namespace conversion::simd
