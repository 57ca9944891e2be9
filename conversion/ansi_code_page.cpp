// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"

#include "conversion/append_converted.h"
#include "conversion/vector_kernels.h"
#include "conversion/windows_1252.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace conversion {

namespace {

    constexpr std::array<char16_t, 256> characterTable = [] {
        std::array<char16_t, 256> table {};
        for (std::size_t byte = 0; byte < table.size(); ++byte)
            table[byte] = byte >= 0x80 && byte < 0xA0 ? windows1252::upperControls[byte - 0x80]
                                                      : static_cast<char16_t>(byte);
        return table;
    }();

    // The bytes of all UTF-16 units, in pages of 256 units by the unit's upper byte. Only the
    // pages 0x00, 0x01, 0x02, 0x20 and 0x21 hold characters of the code page; every other page
    // is page 0 of the table, all '?'.
    struct ByteTable
    {
        std::array<std::uint8_t, 256> pageOf {};
        std::array<std::array<char, 256>, 6> pages {};
    };

    constexpr ByteTable byteTable = [] {
        ByteTable table;
        for (auto &page : table.pages)
            page.fill('?');
        const std::array<unsigned, 5> used = { 0x00, 0x01, 0x02, 0x20, 0x21 };
        for (std::size_t index = 0; index < used.size(); ++index)
            table.pageOf[used[index]] = static_cast<std::uint8_t>(index + 1);
        for (std::size_t byte = 0; byte < characterTable.size(); ++byte) {
            const char16_t unit = characterTable[byte];
            table.pages[table.pageOf[unit >> 8]][unit & 0xFFu] = static_cast<char>(byte);
        }
        return table;
    }();

    char byteOf(char16_t unit)
    {
        return byteTable.pages[byteTable.pageOf[unit >> 8]][unit & 0xFFu];
    }

    // Out of line: inlined into a block of 16, the compiler gathers the bytes in registers
    // and stores them in halves that the wide store after them cannot take over.
    CONVERSION_NOINLINE void toAnsiPortable(const char16_t *text, std::size_t size, char *bytes)
    {
        for (std::size_t index = 0; index < size; ++index)
            bytes[index] = byteOf(text[index]);
    }

    void fromAnsiPortable(const char *bytes, std::size_t size, char16_t *text)
    {
        for (std::size_t index = 0; index < size; ++index)
            text[index] = characterTable[static_cast<std::uint8_t>(bytes[index])];
    }

#ifdef CONVERSION_SSE2
    void toAnsiSse2(const char16_t *text, std::size_t size, char *bytes)
    {
        std::size_t index = 0;
        const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
        const __m128i zero = _mm_setzero_si128();
        for (; index + 16 <= size; index += 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + index));
            const __m128i second =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + index + 8));
            const __m128i packed = _mm_packus_epi16(first, second);
            const __m128i below256 =
                _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(first, highByte), zero),
                    _mm_cmpeq_epi16(_mm_and_si128(second, highByte), zero));
            const __m128i irregular =
                _mm_or_si128(_mm_cmpeq_epi8(below256, zero), vector::upperControlBytes(packed));
            // The units whose byte is not their own number are looked up one by one.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + index), packed);
            for (auto lanes = static_cast<unsigned>(_mm_movemask_epi8(irregular)); lanes != 0;
                 lanes &= lanes - 1) {
                const auto lane = static_cast<std::size_t>(std::countr_zero(lanes));
                bytes[index + lane] = byteOf(text[index + lane]);
            }
        }
        toAnsiPortable(text + index, size - index, bytes + index);
    }

    void fromAnsiSse2(const char *bytes, std::size_t size, char16_t *text)
    {
        std::size_t index = 0;
        const __m128i zero = _mm_setzero_si128();
        for (; index + 16 <= size; index += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + index));
            if (_mm_movemask_epi8(vector::upperControlBytes(block)) == 0) {
                _mm_storeu_si128(
                    reinterpret_cast<__m128i *>(text + index), _mm_unpacklo_epi8(block, zero));
                _mm_storeu_si128(
                    reinterpret_cast<__m128i *>(text + index + 8), _mm_unpackhi_epi8(block, zero));
            } else {
                fromAnsiPortable(bytes + index, 16, text + index);
            }
        }
        fromAnsiPortable(bytes + index, size - index, text + index);
    }
#endif

    void toAnsiInto(const char16_t *text, std::size_t size, char *bytes, Kernel kernel)
    {
        // The wider kernels do whole blocks and leave the rest to the portable one.
        std::size_t done = 0;
#ifdef CONVERSION_AVX2_KERNELS
        if (vector::takesAvx2(kernel))
            done = vector::toAnsiAvx2(text, size, bytes);
#endif
#ifdef CONVERSION_SSSE3_KERNELS
        if (done == 0 && vector::takesSsse3(kernel))
            done = vector::toAnsiSsse3(text, size, bytes);
#endif
#ifdef CONVERSION_SSE2
        if (done == 0 && kernel != Kernel::Portable)
            return toAnsiSse2(text, size, bytes);
#endif
        (void)kernel;
        toAnsiPortable(text + done, size - done, bytes + done);
    }

    void fromAnsiInto(
        const char *bytes, std::size_t size, char16_t *text, [[maybe_unused]] Kernel kernel)
    {
#ifdef CONVERSION_AVX2_KERNELS
        if (vector::takesAvx2(kernel))
            return vector::fromAnsiAvx2(bytes, size, text);
#endif
#ifdef CONVERSION_SSSE3_KERNELS
        if (vector::takesSsse3(kernel))
            return vector::fromAnsiSsse3(bytes, size, text);
#endif
#ifdef CONVERSION_SSE2
        if (kernel != Kernel::Portable)
            return fromAnsiSse2(bytes, size, text);
#endif
        fromAnsiPortable(bytes, size, text);
    }

    // Each character of the code page is one byte and one unit, so any cut will do.
    template <typename Rest>
    std::size_t ansiPieceLength(Rest rest)
    {
        return std::min(rest.size(), memory::pieceLength);
    }

} // namespace

std::string toAnsi(std::u16string_view text, Kernel kernel)
{
    std::string bytes;
    appendAnsi(text, bytes, kernel);
    return bytes;
}

void appendAnsi(std::u16string_view text, std::string &bytes, Kernel kernel)
{
    memory::appendConverted<1>(
        bytes, text,
        [kernel](const char16_t *units, std::size_t size, char *out) {
            toAnsiInto(units, size, out, kernel);
            return out + size;
        },
        ansiPieceLength<std::u16string_view>);
}

std::u16string fromAnsi(std::string_view bytes, Kernel kernel)
{
    std::u16string text;
    memory::appendConverted<1>(
        text, bytes,
        [kernel](const char *first, std::size_t size, char16_t *out) {
            fromAnsiInto(first, size, out, kernel);
            return out + size;
        },
        ansiPieceLength<std::string_view>);
    return text;
}

} // namespace conversion
