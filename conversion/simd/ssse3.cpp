// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The SSSE3 implementation: its byte shuffle packs the UTF-8 bytes of a block, gathers the
// units of a decoded block and looks up the characters of the code page's upper half. Built
// with SSSE3 and POPCNT enabled for this file only; the library calls in here only where the
// processor has them.
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/implementation.h"
#include "conversion/simd/sse2_blocks.h"
#include "conversion/simd/ssse3_decoder.h"
#include "conversion/simd/ssse3_encoder.h"
#include "conversion/simd/ssse3_shuffles.h"

#include <array>
#include <cstdint>
#include <tmmintrin.h>

namespace conversion::simd::ssse3 {

Progress encodeUtf8(const char16_t *text, std::size_t size, char *out)
{
    return encodeBlocks(text, size, out);
}

Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out)
{
    return decodeStretches(bytes, size, out,
        [](const unsigned char *from, std::size_t length, std::size_t index, std::size_t stop,
            char16_t *to) {
            return decodeBlocks(from, length, index, stop, to, decodeMultiByteBlock);
        });
}

std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text)
{
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i bit4 = _mm_set1_epi8(0x10);
    const __m128i low0 = load(windows1252::upperHalves.low[0].data());
    const __m128i low1 = load(windows1252::upperHalves.low[1].data());
    const __m128i high0 = load(windows1252::upperHalves.high[0].data());
    const __m128i high1 = load(windows1252::upperHalves.high[1].data());
    std::size_t index = 0;
    for (; index + 16 <= size; index += 16) {
        // Only the bytes 0x80 to 0x9F need the table: a block without them, ASCII or not, is
        // widened as it is.
        const __m128i block = load(bytes + index);
        const __m128i upper = bytesFrom80To9F(block);
        if (_mm_movemask_epi8(upper) == 0) {
            store(text + index, _mm_unpacklo_epi8(block, _mm_setzero_si128()));
            store(text + index + 8, _mm_unpackhi_epi8(block, _mm_setzero_si128()));
            continue;
        }
        const __m128i nibble = _mm_and_si128(block, lowNibble);
        const __m128i second = _mm_cmpeq_epi8(_mm_and_si128(block, bit4), bit4);
        const __m128i low = _mm_or_si128(_mm_andnot_si128(second, _mm_shuffle_epi8(low0, nibble)),
            _mm_and_si128(second, _mm_shuffle_epi8(low1, nibble)));
        const __m128i high = _mm_or_si128(_mm_andnot_si128(second, _mm_shuffle_epi8(high0, nibble)),
            _mm_and_si128(second, _mm_shuffle_epi8(high1, nibble)));
        const __m128i lowBytes =
            _mm_or_si128(_mm_andnot_si128(upper, block), _mm_and_si128(upper, low));
        const __m128i highBytes = _mm_and_si128(upper, high);
        store(text + index, _mm_unpacklo_epi8(lowBytes, highBytes));
        store(text + index + 8, _mm_unpackhi_epi8(lowBytes, highBytes));
    }
    return index;
}

std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes)
{
    const auto &slots = windows1252::slotTable;
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i bit4 = _mm_set1_epi8(0x10);
    const __m128i zero = _mm_setzero_si128();
    const __m128i displacement = load(windows1252::slotDisplacement.data());
    std::size_t index = 0;
    for (; index + 16 <= size; index += 16) {
        const __m128i first = load(text + index);
        const __m128i second = load(text + index + 8);
        const __m128i low =
            _mm_packus_epi16(_mm_and_si128(first, lowByte), _mm_and_si128(second, lowByte));
        const __m128i high = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
        // Units below U+0100 outside 0x80..0x9F are the bytes of their own number.
        const __m128i own = _mm_andnot_si128(bytesFrom80To9F(low), _mm_cmpeq_epi8(high, zero));
        if (_mm_movemask_epi8(own) == 0xFFFF) {
            store(bytes + index, low);
            continue;
        }
        // The slot is found modulo 32 by its lowest five bits: the shuffle takes the lowest
        // four, bit 4 picks the half.
        const __m128i key = _mm_add_epi8(low, high);
        const __m128i slot = _mm_add_epi8(_mm_and_si128(key, lowNibble),
            _mm_shuffle_epi8(displacement, _mm_and_si128(_mm_srli_epi16(key, 4), lowNibble)));
        const __m128i upper = _mm_cmpeq_epi8(_mm_and_si128(slot, bit4), bit4);
        const __m128i match = _mm_and_si128(_mm_cmpeq_epi8(lookUp(slots.low, slot, upper), low),
            _mm_cmpeq_epi8(lookUp(slots.high, slot, upper), high));
        const __m128i found = _mm_or_si128(_mm_and_si128(match, lookUp(slots.byte, slot, upper)),
            _mm_andnot_si128(match, _mm_set1_epi8('?')));
        store(bytes + index, _mm_or_si128(_mm_and_si128(own, low), _mm_andnot_si128(own, found)));
    }
    return index;
}

} // namespace conversion::simd::ssse3
