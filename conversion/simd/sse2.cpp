// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The SSE2 implementation: blocks of 16 units or bytes, where the kind of the block decides
// the way; the units of a block that need the code page's table are looked up one by one.
#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/implementation.h"
#include "conversion/simd/sse2_blocks.h"

#include <bit>
#include <emmintrin.h>

namespace conversion::simd::sse2 {

Progress encodeUtf8(const char16_t *text, std::size_t size, char *out)
{
    // The output holds at least one byte per unit still to come, so a full store of 16
    // bytes fits wherever 16 units remain, and n bytes more where n more units remain.
    char *const begin = out;
    std::size_t index = 0;
    while (index + 16 <= size) {
        const __m128i first = load(text + index);
        const __m128i second = load(text + index + 8);
        const auto nonAscii = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_packs_epi16(unitsAbove(first, 0x7F), unitsAbove(second, 0x7F))));
        if (nonAscii == 0) {
            store(out, _mm_packus_epi16(first, second));
            index += 16;
            out += 16;
            continue;
        }
        const BlockKind kind = kindOf(first, second);
        if (kind == BlockKind::Below800 && index + 17 <= size) {
            rules::encodeBelow800(text + index, out);
            index += 16;
        } else if (kind == BlockKind::Above800) {
            rules::encodeAbove800(text + index, out);
            index += 16;
        } else if (index + 19 <= size) {
            rules::encodeMixed(text, index, out);
            index += 16;
        } else {
            break;
        }
    }
    return { rules::afterWrittenPair(text, index), static_cast<std::size_t>(out - begin) };
}

Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out)
{
    // Where most blocks are not ASCII, the loop over blocks costs more than it saves.
    return decodeStretches(bytes, size, out, decodeSequences);
}

std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes)
{
    std::size_t index = 0;
    const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i zero = _mm_setzero_si128();
    for (; index + 16 <= size; index += 16) {
        const __m128i first = load(text + index);
        const __m128i second = load(text + index + 8);
        const __m128i packed = _mm_packus_epi16(first, second);
        const __m128i below256 =
            _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(first, highByte), zero),
                _mm_cmpeq_epi16(_mm_and_si128(second, highByte), zero));
        const __m128i irregular =
            _mm_or_si128(_mm_cmpeq_epi8(below256, zero), bytesFrom80To9F(packed));
        // The units whose byte is not their own number are looked up one by one.
        store(bytes + index, packed);
        for (auto lanes = static_cast<unsigned>(_mm_movemask_epi8(irregular)); lanes != 0;
             lanes &= lanes - 1) {
            const auto lane = static_cast<std::size_t>(std::countr_zero(lanes));
            bytes[index + lane] = windows1252::byteOf(text[index + lane]);
        }
    }
    return index;
}

std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text)
{
    std::size_t index = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; index + 16 <= size; index += 16) {
        const __m128i block = load(bytes + index);
        if (_mm_movemask_epi8(bytesFrom80To9F(block)) == 0) {
            store(text + index, _mm_unpacklo_epi8(block, zero));
            store(text + index + 8, _mm_unpackhi_epi8(block, zero));
        } else {
            windows1252::fromAnsiRest(bytes, index + 16, index, text);
        }
    }
    return index;
}

} // namespace conversion::simd::sse2
