// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The steps of the UTF-16 and UTF-8 work that every kernel shares. Internal to the library:
// each translation unit gets its own copy, so that one built for a wider instruction set
// never stands in for the plain one.

#include "conversion/simd/vector_kernels.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conversion::transcode {

namespace {

    inline constexpr char16_t replacementCharacter = u'\uFFFD';

    inline constexpr bool isLead(char16_t unit) { return (unit & 0xFC00u) == 0xD800u; }
    inline constexpr bool isTrail(char16_t unit) { return (unit & 0xFC00u) == 0xDC00u; }

    inline constexpr char byteOf(std::uint32_t value) { return static_cast<char>(value & 0xFFu); }

    // Encodes the character that starts at text[index] and returns the index after it: a
    // surrogate pair is one character, a lone surrogate becomes U+FFFD.
    inline std::size_t encodeOne(
        const char16_t *text, std::size_t size, std::size_t index, char *&out)
    {
        std::uint32_t code = text[index];
        if (code < 0x80) {
            *out++ = byteOf(code);
            return index + 1;
        }
        if (code < 0x800) {
            *out++ = byteOf(0xC0 | (code >> 6));
            *out++ = byteOf(0x80 | (code & 0x3F));
            return index + 1;
        }
        if (isLead(text[index]) && index + 1 < size && isTrail(text[index + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[index + 1] - 0xDC00u);
            *out++ = byteOf(0xF0 | (code >> 18));
            *out++ = byteOf(0x80 | ((code >> 12) & 0x3F));
            *out++ = byteOf(0x80 | ((code >> 6) & 0x3F));
            *out++ = byteOf(0x80 | (code & 0x3F));
            return index + 2;
        }
        if ((code & 0xF800u) == 0xD800u)
            code = replacementCharacter;
        *out++ = byteOf(0xE0 | (code >> 12));
        *out++ = byteOf(0x80 | ((code >> 6) & 0x3F));
        *out++ = byteOf(0x80 | (code & 0x3F));
        return index + 1;
    }

    // Decodes the sequence that starts at bytes[index] and returns the index after it. An
    // ill-formed sequence gives one U+FFFD for its maximal subpart: the longest prefix that
    // starts some well-formed sequence, or else the single byte.
    CONVERSION_NOINLINE inline std::size_t decodeOne(
        const unsigned char *bytes, std::size_t size, std::size_t index, char16_t *&out)
    {
        const unsigned lead = bytes[index];
        if (lead < 0x80) {
            *out++ = static_cast<char16_t>(lead);
            return index + 1;
        }
        // The range of the second byte depends on the lead byte; overlong forms, surrogates
        // and values past U+10FFFF are excluded there.
        unsigned low = 0x80;
        unsigned high = 0xBF;
        std::size_t continuations = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            *out++ = replacementCharacter;
            return index + 1;
        }
        std::uint32_t code = lead & (0x3Fu >> continuations);
        std::size_t next = index + 1;
        for (std::size_t count = 0; count < continuations; ++count, ++next) {
            if (next == size || bytes[next] < low || bytes[next] > high) {
                *out++ = replacementCharacter;
                return next;
            }
            code = (code << 6) | (bytes[next] & 0x3Fu);
            low = 0x80;
            high = 0xBF;
        }
        if (code < 0x10000) {
            *out++ = static_cast<char16_t>(code);
        } else {
            *out++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        return next;
    }

    // The well-formed sequences of two to four bytes inline, everything else through decodeOne.
    inline std::size_t decodeNext(
        const unsigned char *bytes, std::size_t size, std::size_t index, char16_t *&out)
    {
        const unsigned lead = bytes[index];
        if (lead < 0x80) {
            *out++ = static_cast<char16_t>(lead);
            return index + 1;
        }
        if (index + 2 < size) {
            const unsigned second = bytes[index + 1];
            const unsigned third = bytes[index + 2];
            if ((lead & 0xE0u) == 0xC0u && lead >= 0xC2 && (second & 0xC0u) == 0x80u) {
                *out++ = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (second & 0x3Fu));
                return index + 2;
            }
            if ((lead & 0xF0u) == 0xE0u && (second & 0xC0u) == 0x80u && (third & 0xC0u) == 0x80u) {
                const unsigned code =
                    ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
                if (code >= 0x800 && (code & 0xF800u) != 0xD800u) {
                    *out++ = static_cast<char16_t>(code);
                    return index + 3;
                }
            }
            if ((lead & 0xF8u) == 0xF0u && index + 3 < size && (second & 0xC0u) == 0x80u
                && (third & 0xC0u) == 0x80u && (bytes[index + 3] & 0xC0u) == 0x80u) {
                const unsigned code = ((lead & 0x07u) << 18) | ((second & 0x3Fu) << 12)
                    | ((third & 0x3Fu) << 6) | (bytes[index + 3] & 0x3Fu);
                if (code >= 0x10000 && code <= 0x10FFFF) {
                    *out++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                    *out++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
                    return index + 4;
                }
            }
        }
        return decodeOne(bytes, size, index, out);
    }

    // Two bytes for each unit below U+0800, one for ASCII: both bytes are written and the
    // output moves on by the length, so the loop has no branch. Needs one byte of room past
    // the block.
    inline void encodeBelow800(const char16_t *units, char *&out)
    {
        for (std::size_t index = 0; index < 16; ++index) {
            const unsigned unit = units[index];
            const bool ascii = unit < 0x80;
            out[0] = byteOf(ascii ? unit : 0xC0 | (unit >> 6));
            out[1] = byteOf(0x80 | (unit & 0x3F));
            out += ascii ? 1 : 2;
        }
    }

    // Three bytes for each unit, all of them from U+0800 and none a surrogate.
    inline void encodeAbove800(const char16_t *units, char *&out)
    {
        for (std::size_t index = 0; index < 16; ++index) {
            const unsigned unit = units[index];
            out[0] = byteOf(0xE0 | (unit >> 12));
            out[1] = byteOf(0x80 | ((unit >> 6) & 0x3F));
            out[2] = byteOf(0x80 | (unit & 0x3F));
            out += 3;
        }
    }

#ifdef CONVERSION_SSE2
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

    // Any block of 16 units, each written branch-free as a 32-bit little-endian word that
    // holds its one to four bytes. A surrogate pair is written at its lead; its trail, found
    // by the lead before it, writes nothing. A lone surrogate becomes U+FFFD. No step depends
    // on the one before but through the output position. Reads the unit after the block and
    // needs three bytes of room past it.
    inline void encodeMixed(const char16_t *text, std::size_t index, char *&out)
    {
        std::uint32_t previous = index > 0 ? text[index - 1] : 0;
        for (std::size_t end = index + 16; index < end; ++index) {
            const std::uint32_t unit = text[index];
            const std::uint32_t next = text[index + 1];
            const bool lead = (unit & 0xFC00u) == 0xD800u;
            const bool trail = (unit & 0xFC00u) == 0xDC00u;
            const bool pair = lead && (next & 0xFC00u) == 0xDC00u;
            const bool pairedTrail = trail && (previous & 0xFC00u) == 0xD800u;
            previous = unit;
            const std::uint32_t pairCode = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            const std::uint32_t code = pair ? pairCode : lead || trail ? 0xFFFDu : unit;
            const std::uint32_t low = 0x80 | (code & 0x3F);
            const std::uint32_t middle = 0x80 | ((code >> 6) & 0x3F);
            const std::uint32_t high = 0x80 | ((code >> 12) & 0x3F);
            const std::uint32_t extra =
                (code >= 0x80 ? 1u : 0u) + (code >= 0x800 ? 1u : 0u) + (pair ? 1u : 0u);
            std::uint32_t word = code;
            word = extra == 1 ? (0xC0 | (code >> 6)) | (low << 8) : word;
            word = extra == 2 ? (0xE0 | (code >> 12)) | (middle << 8) | (low << 16) : word;
            word = extra == 3 ? (0xF0 | (code >> 18)) | (high << 8) | (middle << 16) | (low << 24)
                              : word;
            std::memcpy(out, &word, sizeof word);
            out += pairedTrail ? 0 : 1 + extra;
        }
    }

    // Decodes 16 bytes at a time and returns the number of units written. A block of ASCII
    // is widened at once. Any other block goes to blockStep(block, nonAscii, out), with the
    // mask of its non-ASCII bytes: where it decodes the block, it returns the number of bytes
    // it took; where it returns 0, the block goes one sequence at a time up to the next ASCII
    // byte. No sequence gives more units than it has bytes, so a full store of 16 units fits
    // wherever 16 bytes remain.
    template <typename BlockStep>
    std::size_t decodeBlocks(
        const unsigned char *bytes, std::size_t size, char16_t *out, BlockStep blockStep)
    {
        char16_t *const begin = out;
        const __m128i zero = _mm_setzero_si128();
        std::size_t index = 0;
        while (index + 16 <= size) {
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
                index = decodeNext(bytes, size, index, out);
            while (index < size && bytes[index] >= 0x80);
        }
        while (index < size)
            index = decodeNext(bytes, size, index, out);
        return static_cast<std::size_t>(out - begin);
    }

    // Where a block ended on the lead of a pair that the block wrote whole, the trail that
    // follows is done already.
    inline std::size_t afterWrittenPair(const char16_t *text, std::size_t index)
    {
        return index > 0 && isLead(text[index - 1]) && isTrail(text[index]) ? index + 1 : index;
    }

#endif

} // namespace

} // namespace conversion::transcode
