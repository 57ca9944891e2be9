#include "conversion/ansi_code_page.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CONVERSION_SSE2 1
#endif

namespace conversion {

namespace {

    // The characters of the bytes 0x80 to 0x9F; every other byte is the character of its own
    // number.
    constexpr std::array<char16_t, 32> upperControls = {
        u'\u20AC',
        u'\u0081',
        u'\u201A',
        u'\u0192',
        u'\u201E',
        u'\u2026',
        u'\u2020',
        u'\u2021',
        u'\u02C6',
        u'\u2030',
        u'\u0160',
        u'\u2039',
        u'\u0152',
        u'\u008D',
        u'\u017D',
        u'\u008F',
        u'\u0090',
        u'\u2018',
        u'\u2019',
        u'\u201C',
        u'\u201D',
        u'\u2022',
        u'\u2013',
        u'\u2014',
        u'\u02DC',
        u'\u2122',
        u'\u0161',
        u'\u203A',
        u'\u0153',
        u'\u009D',
        u'\u017E',
        u'\u0178',
    };

    constexpr std::array<char16_t, 256> characterTable = [] {
        std::array<char16_t, 256> table {};
        for (std::size_t byte = 0; byte < table.size(); ++byte)
            table[byte] = byte >= 0x80 && byte < 0xA0 ? upperControls[byte - 0x80]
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

    void toAnsiPortable(const char16_t *text, std::size_t size, char *bytes)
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
    // A mask of the bytes 0x80 to 0x9F, the only ones whose character is not their own number:
    // adding 0xE0 moves exactly them to 0x60..0x7F, the signed bytes above 0x5F.
    __m128i upperControlBytes(__m128i bytes)
    {
        return _mm_cmpgt_epi8(
            _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_set1_epi8(0x5F));
    }

    void toAnsiVector(const char16_t *text, std::size_t size, char *bytes)
    {
        std::size_t index = 0;
        const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
        const __m128i zero = _mm_setzero_si128();
        for (; index + 16 <= size; index += 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + index));
            const __m128i second =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + index + 8));
            const __m128i packed = _mm_packus_epi16(first, second);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + index), packed);
            const __m128i below256 =
                _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(first, highByte), zero),
                    _mm_cmpeq_epi16(_mm_and_si128(second, highByte), zero));
            auto irregular = static_cast<unsigned>(
                (~_mm_movemask_epi8(below256) | _mm_movemask_epi8(upperControlBytes(packed)))
                & 0xFFFF);
            for (; irregular != 0; irregular &= irregular - 1) {
                const std::size_t at =
                    index + static_cast<std::size_t>(std::countr_zero(irregular));
                bytes[at] = byteOf(text[at]);
            }
        }
        toAnsiPortable(text + index, size - index, bytes + index);
    }

    void fromAnsiVector(const char *bytes, std::size_t size, char16_t *text)
    {
        std::size_t index = 0;
        const __m128i zero = _mm_setzero_si128();
        for (; index + 16 <= size; index += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + index));
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(text + index), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(text + index + 8), _mm_unpackhi_epi8(block, zero));
            auto irregular = static_cast<unsigned>(_mm_movemask_epi8(upperControlBytes(block)));
            for (; irregular != 0; irregular &= irregular - 1) {
                const std::size_t at =
                    index + static_cast<std::size_t>(std::countr_zero(irregular));
                text[at] = characterTable[static_cast<std::uint8_t>(bytes[at])];
            }
        }
        fromAnsiPortable(bytes + index, size - index, text + index);
    }
#endif

    void toAnsiInto(std::u16string_view text, char *bytes, Kernel kernel)
    {
#ifdef CONVERSION_SSE2
        if (kernel == Kernel::Vector)
            return toAnsiVector(text.data(), text.size(), bytes);
#endif
        (void)kernel;
        toAnsiPortable(text.data(), text.size(), bytes);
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
    const std::size_t start = bytes.size();
    bytes.resize(start + text.size());
    toAnsiInto(text, bytes.data() + start, kernel);
}

std::u16string fromAnsi(std::string_view bytes, Kernel kernel)
{
    std::u16string text(bytes.size(), u'\0');
#ifdef CONVERSION_SSE2
    if (kernel == Kernel::Vector) {
        fromAnsiVector(bytes.data(), bytes.size(), text.data());
        return text;
    }
#endif
    (void)kernel;
    fromAnsiPortable(bytes.data(), bytes.size(), text.data());
    return text;
}

} // namespace conversion
