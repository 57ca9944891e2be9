// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/transcode.h"

#include "conversion/append_converted.h"
#include "conversion/transcode_steps.h"
#include "conversion/vector_kernels.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace conversion::transcode {

namespace {

    std::size_t lengthPortable(const char16_t *text, std::size_t size, std::size_t index = 0)
    {
        std::size_t length = 0;
        while (index < size) {
            const char16_t unit = text[index];
            if (unit < 0x80) {
                length += 1;
            } else if (unit < 0x800) {
                length += 2;
            } else if (isLead(unit) && index + 1 < size && isTrail(text[index + 1])) {
                length += 4;
                ++index;
            } else {
                length += 3;
            }
            ++index;
        }
        return length;
    }

    char *encodePortable(const char16_t *text, std::size_t size, std::size_t index, char *out)
    {
        while (index < size)
            index = encodeOne(text, size, index, out);
        return out;
    }

    std::size_t decodePortable(
        const unsigned char *bytes, std::size_t size, std::size_t index, char16_t *out)
    {
        char16_t *const begin = out;
        while (index < size)
            index = decodeNext(bytes, size, index, out);
        return static_cast<std::size_t>(out - begin);
    }

#ifdef CONVERSION_SSE2
    // Each unit below U+0080 counts one byte, below U+0800 two and every other unit three; a
    // surrogate pair, six by that count, is four bytes. A pair is a lead unit whose next unit
    // is a trail unit, so it is counted at its lead, looking one unit ahead.
    std::size_t lengthVector(const char16_t *text, std::size_t size)
    {
        std::size_t length = size;
        std::size_t index = 0;
        const __m128i tenBits = _mm_set1_epi16(static_cast<short>(0xFC00));
        const __m128i lead = _mm_set1_epi16(static_cast<short>(0xD800));
        const __m128i trail = _mm_set1_epi16(static_cast<short>(0xDC00));
        while (index + 9 <= size) {
            // Each lane grows by at most 2 a round (the lead of a pair by 0): 8192 rounds stay
            // inside 16 bits.
            __m128i extra = _mm_setzero_si128();
            for (std::size_t round = 0; round < 8192 && index + 9 <= size; ++round, index += 8) {
                const __m128i units = load(text + index);
                const __m128i next = load(text + index + 1);
                const __m128i pairs =
                    _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(units, tenBits), lead),
                        _mm_cmpeq_epi16(_mm_and_si128(next, tenBits), trail));
                extra = _mm_sub_epi16(extra, unitsAbove(units, 0x7F));
                extra = _mm_sub_epi16(extra, unitsAbove(units, 0x7FF));
                extra = _mm_add_epi16(extra, _mm_add_epi16(pairs, pairs));
            }
            alignas(16) std::uint16_t lanes[8];
            store(lanes, extra);
            for (const std::uint16_t lane : lanes)
                length += lane;
        }
        return length + lengthPortable(text, size, index) - (size - index);
    }

    char *encodeVector(const char16_t *text, std::size_t size, char *out)
    {
        // The output holds at least one byte per unit still to come, so a full store of 16
        // bytes fits wherever 16 units remain, and n bytes more where n more units remain.
        std::size_t index = 0;
        while (index + 16 <= size) {
            const __m128i first = load(text + index);
            const __m128i second = load(text + index + 8);
            const auto nonAscii = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_packs_epi16(unitsAbove(first, 0x7F), unitsAbove(second, 0x7F))));
            if (nonAscii == 0) {
                store(out, _mm_packus_epi16(first, second));
                index += 16;
                out += 16;
                continue;
            }
            const BlockKind kind = kindOf(first, second);
            if (kind == BlockKind::Below800 && index + 17 <= size) {
                encodeBelow800(text + index, out);
                index += 16;
            } else if (kind == BlockKind::Above800) {
                encodeAbove800(text + index, out);
                index += 16;
            } else if (index + 19 <= size) {
                encodeMixed(text, index, out);
                index += 16;
            } else {
                break;
            }
        }
        return encodePortable(text, size, afterWrittenPair(text, index), out);
    }

    std::size_t decodeVector(const unsigned char *bytes, std::size_t size, char16_t *out)
    {
        return decodeBlocks(
            bytes, size, out, [](__m128i, unsigned, char16_t *&) { return std::size_t { 0 }; });
    }
#endif

    // A piece of text that ends inside no surrogate pair.
    std::size_t utf16PieceLength(std::u16string_view text)
    {
        std::size_t length = std::min(text.size(), memory::pieceLength);
        if (length < text.size() && isLead(text[length - 1]))
            --length;
        return length;
    }

    // A piece of bytes that ends inside no sequence: it stops before a byte that cannot
    // continue one. Where the four bytes up to the cut all continue one, no sequence can span
    // it.
    std::size_t utf8PieceLength(std::string_view bytes)
    {
        const std::size_t length = std::min(bytes.size(), memory::pieceLength);
        if (length == bytes.size())
            return length;
        for (std::size_t cut = length; cut + 4 > length; --cut) {
            if ((static_cast<unsigned char>(bytes[cut]) & 0xC0u) != 0x80u)
                return cut;
        }
        return length;
    }

    char *encodeInto(
        const char16_t *text, std::size_t size, char *out, [[maybe_unused]] Kernel kernel)
    {
#ifdef CONVERSION_AVX2_KERNELS
        if (vector::takesAvx2(kernel))
            return vector::encodeUtf8Avx2(text, size, out);
#endif
#ifdef CONVERSION_SSSE3_KERNELS
        if (vector::takesSsse3(kernel))
            return vector::encodeUtf8Ssse3(text, size, out);
#endif
#ifdef CONVERSION_SSE2
        if (kernel != Kernel::Portable)
            return encodeVector(text, size, out);
#endif
        return encodePortable(text, size, 0, out);
    }

    std::size_t decodeInto(
        const unsigned char *bytes, std::size_t size, char16_t *out, [[maybe_unused]] Kernel kernel)
    {
#ifdef CONVERSION_SSSE3_KERNELS
        if (vector::takesSsse3(kernel))
            return vector::decodeUtf8Ssse3(bytes, size, out);
#endif
#ifdef CONVERSION_SSE2
        if (kernel != Kernel::Portable)
            return decodeVector(bytes, size, out);
#endif
        (void)kernel;
        return decodePortable(bytes, size, 0, out);
    }

} // namespace

std::size_t utf8Length(std::u16string_view text, Kernel kernel)
{
#ifdef CONVERSION_SSE2
    if (kernel != Kernel::Portable)
        return lengthVector(text.data(), text.size());
#endif
    (void)kernel;
    return lengthPortable(text.data(), text.size());
}

void appendUtf8(std::u16string_view text, std::string &bytes, Kernel kernel)
{
    // No unit takes more than three bytes.
    memory::appendConverted<3>(
        bytes, text,
        [kernel](const char16_t *units, std::size_t size, char *out) {
            return encodeInto(units, size, out, kernel);
        },
        utf16PieceLength);
}

std::u16string decodeUtf8(std::string_view bytes, Kernel kernel)
{
    // No byte gives more than one UTF-16 unit.
    std::u16string text;
    memory::appendConverted<1>(
        text, bytes,
        [kernel](const char *first, std::size_t size, char16_t *out) {
            return out
                + decodeInto(reinterpret_cast<const unsigned char *>(first), size, out, kernel);
        },
        utf8PieceLength);
    return text;
}

} // namespace conversion::transcode

namespace conversion::vector {

bool hasSsse3()
{
#if defined(CONVERSION_SSSE3_KERNELS) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

bool hasAvx2()
{
#if defined(CONVERSION_AVX2_KERNELS) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

bool takesAvx2(Kernel kernel) { return kernel == Kernel::Fastest && hasAvx2(); }

bool takesSsse3(Kernel kernel)
{
    return (kernel == Kernel::Ssse3 || kernel == Kernel::Fastest) && hasSsse3();
}

} // namespace conversion::vector
