// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The AVX-512 implementation, with the byte permutes of VBMI, the compress of VBMI2 and the
// leading-zero count of CD: each step takes the units or bytes of a block by the kind of the
// block, writes every character's bytes or units where they fall, and packs what it keeps with
// one compress. Built with those instruction sets (and BMI2 and POPCNT) enabled for this file
// only; the library calls in here only where the processor has them and the operating system
// saves the registers.

// GCC 12 starts some of its AVX-512 intrinsics from an undefined vector, which its own checks
// of uninitialized values then flag wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/avx512_decoder.h"
#include "conversion/simd/avx512_encoder.h"
#include "conversion/simd/avx512_vectors.h"
#include "conversion/simd/implementation.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace conversion::simd::avx512 {

namespace {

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
    // modulo 128, which no two of them share: by key, the character's byte in the code page,
    // in two vectors of 64 for the two-table byte permute, which takes the lowest seven bits
    // of each index. Among the units with a high byte in 0x00..0x03 or 0x20..0x23, where all
    // of these characters are, the key and the low byte tell the high byte, so such a unit
    // whose low byte is that of its key's character is that character. A key that no
    // character has holds the byte of a character whose low byte no such unit of this key has.
    struct KeyTables
    {
        alignas(64) std::array<std::uint8_t, 128> byte;
    };

    // Whether a unit with a high byte in 0x00..0x03 or 0x20..0x23 has the key and the low byte.
    constexpr bool nearUnitHas(std::size_t key, unsigned low)
    {
        for (const unsigned high : { 0x00u, 0x01u, 0x02u, 0x03u, 0x20u, 0x21u, 0x22u, 0x23u })
            if ((low + high) % 128 == key)
                return true;
        return false;
    }

    constexpr KeyTables keyTables = [] {
        KeyTables tables {};
        std::array<bool, 128> taken {};
        for (std::size_t index = 0; index < charactersOf80To9F.size(); ++index) {
            const unsigned unit = charactersOf80To9F[index];
            const std::size_t key = ((unit & 0xFFu) + (unit >> 8)) % 128;
            tables.byte[key] = static_cast<std::uint8_t>(0x80 + index);
            taken[key] = true;
        }
        for (std::size_t key = 0; key < 128; ++key) {
            if (taken[key])
                continue;
            std::size_t index = 0;
            while (nearUnitHas(key, charactersOf80To9F[index] & 0xFFu))
                ++index;
            tables.byte[key] = static_cast<std::uint8_t>(0x80 + index);
        }
        return tables;
    }();

    // The low byte of the character of each byte 0x80..0x9F, by the byte's lowest six bits.
    alignas(64) constexpr std::array<std::uint8_t, 64> lowOfCharacters = [] {
        std::array<std::uint8_t, 64> lows {};
        for (std::size_t index = 0; index < charactersOf80To9F.size(); ++index)
            lows[index] = static_cast<std::uint8_t>(charactersOf80To9F[index] & 0xFFu);
        return lows;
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
    const __m512i byteOfKey = firstHalf(keyTables.byte);
    const __m512i byteOfKeyAbove = secondHalf(keyTables.byte);
    const __m512i lowOfByte = loadTable(lowOfCharacters);
    const __m512i question = opaque(_mm512_set1_epi8('?'));
    // Taken as signed numbers, the bytes 0x80..0x9F are the lowest 32.
    const __m512i from0A0 = opaque(_mm512_set1_epi8(static_cast<char>(0xA0)));
    const __m512i below0A0 = opaque(_mm512_set1_epi8(static_cast<char>(0x9F)));
    const __m512i farHigh = opaque(_mm512_set1_epi8(static_cast<char>(0xDC)));
    const __m512i highByte = lanes16(0xFF00);
    // The bytes of 64 units, taken apart into their low and high bytes, without a branch: the
    // key of each unit finds the one character of 0x80..0x9F that it can be, which it is where
    // it lies near them (a high byte in 0x00..0x03 or 0x20..0x23) and has that character's low
    // byte; every other unit is its own byte where it has one, and '?' where not. The units
    // that are their own byte are gathered in own.
    const auto bytesOf = [&](const __m512i first, const __m512i second, __mmask64 &own) {
        const __m512i low = _mm512_permutex2var_epi8(first, lowOfLanes, second);
        const __m512i high = _mm512_permutex2var_epi8(first, highOfLanes, second);
        const __m512i byte =
            _mm512_permutex2var_epi8(byteOfKey, _mm512_add_epi8(low, high), byteOfKeyAbove);
        const __mmask64 match = _mm512_mask_cmpeq_epi8_mask(
            _mm512_testn_epi8_mask(high, farHigh), _mm512_permutexvar_epi8(byte, lowOfByte), low);
        own = _mm512_mask_cmpgt_epi8_mask(_mm512_testn_epi8_mask(high, high), low, below0A0);
        return _mm512_mask_blend_epi8(match, _mm512_mask_blend_epi8(own, question, low), byte);
    };
    // Where the stretch before held units of their own byte alone (ASCII, say), blocks are
    // first tested for those, which then need nothing but their low bytes, for as long as they
    // last; in any other text that test would go either way at random, and every block of a
    // stretch takes the keys.
    bool ownStretch = true;
    std::size_t index = 0;
    while (index + 64 <= size) {
        if (ownStretch) {
            for (; index + 64 <= size; index += 64) {
                // Held in registers, which GCC would otherwise load again for each use.
                const __m512i first = opaque(_mm512_loadu_si512(text + index));
                const __m512i second = opaque(_mm512_loadu_si512(text + index + 32));
                const __m512i low = _mm512_permutex2var_epi8(first, lowOfLanes, second);
                const __mmask64 upper = _mm512_cmpgt_epi8_mask(from0A0, low);
                if (_kortestz_mask64_u8(
                        upper, _mm512_test_epi16_mask(_mm512_or_si512(first, second), highByte))
                    == 0)
                    break;
                _mm512_storeu_si512(bytes + index, low);
            }
        }
        const std::size_t stretchEnd = index + stretchLength;
        __mmask64 ownAll = ~__mmask64 { 0 };
        for (; index < stretchEnd && index + 64 <= size; index += 64) {
            __mmask64 own;
            // The processor's own prefetch does not keep up with the blocks here once the text
            // is out of the nearer caches: the units 4 KiB ahead are asked for (a prefetch
            // beyond the end of the text does no harm).
            const auto ahead = reinterpret_cast<std::uintptr_t>(text + index) + 4096;
            _mm_prefetch(reinterpret_cast<const char *>(ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(ahead + 64), _MM_HINT_T0);
            _mm512_storeu_si512(bytes + index,
                bytesOf(
                    _mm512_loadu_si512(text + index), _mm512_loadu_si512(text + index + 32), own));
            ownAll &= own;
        }
        ownStretch = ownAll == ~__mmask64 { 0 };
    }
    if (index + 32 <= size) {
        const __m512i units = _mm512_loadu_si512(text + index);
        __mmask64 own;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes + index),
            _mm512_castsi512_si256(bytesOf(units, units, own)));
        index += 32;
    }
    return index;
}

} // namespace conversion::simd::avx512
