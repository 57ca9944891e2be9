// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The 16-byte steps that the x86-64 implementations share: SSE2, which every such processor
// has, and the decoder's loop over blocks. Internal to the library, with internal linkage, so
// that each file compiles them for its own instruction set.

#include "conversion/rules/utf8_steps.h"
#include "conversion/simd/implementation.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace conversion::simd {

namespace {

    inline __m128i load(const void *from)
    {
        return _mm_loadu_si128(static_cast<const __m128i *>(from));
    }
    inline void store(void *to, __m128i value)
    {
        _mm_storeu_si128(static_cast<__m128i *>(to), value);
    }

    // Set lanes for the units above limit, compared without sign.
    inline __m128i unitsAbove(__m128i units, std::uint16_t limit)
    {
        const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
        return _mm_cmpgt_epi16(
            _mm_xor_si128(units, sign), _mm_set1_epi16(static_cast<short>(limit ^ 0x8000u)));
    }

    enum class BlockKind { Below800, Above800, Mixed };

    // Below800: every unit below U+0800; Above800: every unit from U+0800 on and no
    // surrogate; Mixed: anything else.
    inline BlockKind kindOf(__m128i first, __m128i second)
    {
        const auto multiByte =
            _mm_movemask_epi8(_mm_packs_epi16(unitsAbove(first, 0x7FF), unitsAbove(second, 0x7FF)));
        if (multiByte == 0)
            return BlockKind::Below800;
        const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
        const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
        const auto surrogates = _mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(first, surrogateBits), surrogate),
                _mm_cmpeq_epi16(_mm_and_si128(second, surrogateBits), surrogate)));
        return multiByte == 0xFFFF && surrogates == 0 ? BlockKind::Above800 : BlockKind::Mixed;
    }

    inline __m128i lanes16(std::uint16_t value)
    {
        return _mm_set1_epi16(static_cast<short>(value));
    }

    inline __m128i select(__m128i mask, __m128i whenSet, __m128i otherwise)
    {
        return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
    }

    // A mask of the bytes 0x80 to 0x9F, the only ones whose character in the code page is not
    // their own number: adding 0xE0 moves exactly them to 0x60..0x7F, the signed bytes above
    // 0x5F.
    inline __m128i bytesFrom80To9F(__m128i bytes)
    {
        return _mm_cmpgt_epi8(
            _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_set1_epi8(0x5F));
    }

    // Decodes 16 bytes at a time from index, which starts a sequence, while a block starts
    // before stop and ends by size (stop at most size), and says how far it got: the index it
    // stopped at, which starts a sequence, and the units it wrote to out. A block of ASCII is
    // widened at once. Any other block goes to blockStep(block, nonAscii, out), with the mask of
    // its non-ASCII bytes: where it decodes the block, it returns the number of bytes it took;
    // where it returns 0, the block goes one sequence at a time up to the next ASCII byte. No
    // sequence gives more units than it has bytes, so a full store of 16 units fits wherever 16
    // bytes remain.
    template <typename BlockStep>
    Progress decodeBlocks(const unsigned char *bytes, std::size_t size, std::size_t index,
        std::size_t stop, char16_t *out, BlockStep blockStep)
    {
        char16_t *const begin = out;
        const __m128i zero = _mm_setzero_si128();
        while (index + 16 <= size && index < stop) {
            const __m128i block = load(bytes + index);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(block));
            if (mask != 0) {
                if (const std::size_t done = blockStep(block, mask, out); done != 0) {
                    index += done;
                    continue;
                }
            }
            store(out, _mm_unpacklo_epi8(block, zero));
            store(out + 8, _mm_unpackhi_epi8(block, zero));
            if (mask == 0) {
                index += 16;
                out += 16;
                continue;
            }
            const auto prefix = static_cast<std::size_t>(std::countr_zero(mask));
            index += prefix;
            out += prefix;
            do
                index = rules::decodeNext(bytes, size, index, out);
            while (index < stop && bytes[index] >= 0x80);
        }
        return { index, static_cast<std::size_t>(out - begin) };
    }

    // The block step of a decoder that takes every block that is not ASCII one sequence at a
    // time.
    struct NoBlockStep
    {
        std::size_t operator()(__m128i, unsigned, char16_t *&) const { return 0; }
    };

    // Decodes one sequence at a time from index while one starts before stop, as
    // decodeBlocks says how far it got.
    inline Progress decodeSequences(const unsigned char *bytes, std::size_t size, std::size_t index,
        std::size_t stop, char16_t *out)
    {
        char16_t *const begin = out;
        while (index < stop)
            index = rules::decodeNext(bytes, size, index, out);
        return { index, static_cast<std::size_t>(out - begin) };
    }

    // Decodes stretch by stretch while 16 bytes remain and says how far it got. Text that gives
    // nearly one unit for each byte, as Western European prose or ASCII, goes fastest by the
    // loop over blocks without a block step: with one, however rarely taken, that loop measures
    // up to a third slower on German prose. Where a stretch gave fewer units, the next one goes
    // by denseStretch(bytes, size, index, stop, out), which works like decodeBlocks. The
    // stretches grow from a short first one, so that the way is found early and each new
    // stretch costs little.
    template <typename DenseStretch>
    Progress decodeStretches(
        const unsigned char *bytes, std::size_t size, char16_t *out, DenseStretch denseStretch)
    {
        Progress done { 0, 0 };
        std::size_t stretchLength = 256;
        bool dense = false;
        while (done.read + 16 <= size) {
            const std::size_t stop = std::min(size, done.read + stretchLength);
            const Progress stretch = dense
                ? denseStretch(bytes, size, done.read, stop, out + done.written)
                : decodeBlocks(bytes, size, done.read, stop, out + done.written, NoBlockStep {});
            dense = 10 * stretch.written < 9 * (stretch.read - done.read);
            done = { stretch.read, done.written + stretch.written };
            stretchLength = std::min<std::size_t>(2 * stretchLength, 16384);
        }
        return done;
    }

} // namespace

} // namespace conversion::simd
