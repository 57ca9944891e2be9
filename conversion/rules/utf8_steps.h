// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The scalar rules of UTF-16 and UTF-8 that every implementation shares, and the portable
// step that finishes what a vector step leaves. Internal to the library: everything here has
// internal linkage, so that each translation unit gets its own copy and one built for a wider
// instruction set never stands in for the plain one.

#include <cstddef>
#include <cstdint>
#include <cstring>

// Keeps a function out of line where inlining it costs more than the call.
#if defined(__GNUC__) || defined(__clang__)
#define CONVERSION_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define CONVERSION_NOINLINE __declspec(noinline)
#else
#define CONVERSION_NOINLINE
#endif

namespace conversion::rules {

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

    // Where a block ended on the lead of a pair that the block wrote whole, the trail that
    // follows is done already.
    inline std::size_t afterWrittenPair(const char16_t *text, std::size_t index)
    {
        return index > 0 && isLead(text[index - 1]) && isTrail(text[index]) ? index + 1 : index;
    }

    // Encodes text from index to its end and returns the end of what it wrote.
    inline char *encodeRest(const char16_t *text, std::size_t size, std::size_t index, char *out)
    {
        while (index < size)
            index = encodeOne(text, size, index, out);
        return out;
    }

    // Decodes bytes from index, which starts a sequence, to their end and returns the end of
    // what it wrote.
    inline char16_t *decodeRest(
        const unsigned char *bytes, std::size_t size, std::size_t index, char16_t *out)
    {
        while (index < size)
            index = decodeNext(bytes, size, index, out);
        return out;
    }

} // namespace

} // namespace conversion::rules
