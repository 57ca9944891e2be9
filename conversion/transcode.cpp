#include "conversion/transcode.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CONVERSION_SSE2 1
#endif

namespace conversion::transcode {

namespace {

    constexpr char16_t replacementCharacter = u'\uFFFD';

    constexpr bool isLead(char16_t unit) { return (unit & 0xFC00u) == 0xD800u; }
    constexpr bool isTrail(char16_t unit) { return (unit & 0xFC00u) == 0xDC00u; }

    constexpr char byteOf(std::uint32_t value) { return static_cast<char>(value & 0xFFu); }

    // Encodes the character that starts at text[index] and returns the index after it: a
    // surrogate pair is one character, a lone surrogate becomes U+FFFD.
    std::size_t encodeOne(const char16_t *text, std::size_t size, std::size_t index, char *&out)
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
    std::size_t decodeOne(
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

    void encodePortable(const char16_t *text, std::size_t size, std::size_t index, char *out)
    {
        while (index < size)
            index = encodeOne(text, size, index, out);
    }

    std::size_t decodePortable(
        const unsigned char *bytes, std::size_t size, std::size_t index, char16_t *out)
    {
        char16_t *const begin = out;
        while (index < size)
            index = decodeOne(bytes, size, index, out);
        return static_cast<std::size_t>(out - begin);
    }

#ifdef CONVERSION_SSE2
    __m128i load(const void *from) { return _mm_loadu_si128(static_cast<const __m128i *>(from)); }
    void store(void *to, __m128i value) { _mm_storeu_si128(static_cast<__m128i *>(to), value); }

    // Set lanes for the units above limit, compared without sign.
    __m128i unitsAbove(__m128i units, std::uint16_t limit)
    {
        const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
        return _mm_cmpgt_epi16(
            _mm_xor_si128(units, sign), _mm_set1_epi16(static_cast<short>(limit ^ 0x8000u)));
    }

    // Each unit below U+0080 counts one byte, below U+0800 two and every other unit three; a
    // surrogate pair, six by that count, is four bytes.
    std::size_t lengthVector(const char16_t *text, std::size_t size)
    {
        std::size_t length = size;
        std::size_t index = 0;
        const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
        const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
        while (index + 8 <= size) {
            // Each lane grows by at most 2 a round; 16384 rounds stay below 2^16.
            __m128i extra = _mm_setzero_si128();
            for (std::size_t round = 0; round < 16384 && index + 8 <= size; ++round) {
                const __m128i units = load(text + index);
                if (_mm_movemask_epi8(
                        _mm_cmpeq_epi16(_mm_and_si128(units, surrogateBits), surrogate))
                    != 0) {
                    // A surrogate pair may cross the block's end: count the block one by one
                    // and carry on after the last character that started inside it.
                    const std::size_t end = index + 8;
                    while (index < end) {
                        const char16_t unit = text[index];
                        if (unit >= 0x80)
                            length += unit < 0x800 ? 1 : 2;
                        if (isLead(unit) && index + 1 < size && isTrail(text[index + 1]))
                            ++index;
                        ++index;
                    }
                    continue;
                }
                extra = _mm_sub_epi16(extra, unitsAbove(units, 0x7F));
                extra = _mm_sub_epi16(extra, unitsAbove(units, 0x7FF));
                index += 8;
            }
            alignas(16) std::uint16_t lanes[8];
            store(lanes, extra);
            for (const std::uint16_t lane : lanes)
                length += lane;
        }
        return length + lengthPortable(text, size, index) - (size - index);
    }

    void encodeVector(const char16_t *text, std::size_t size, char *out)
    {
        // The output holds at least one byte per unit still to come, so a full store of 16
        // bytes fits wherever 16 units remain.
        const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        std::size_t index = 0;
        while (index + 16 <= size) {
            const __m128i first = load(text + index);
            const __m128i second = load(text + index + 8);
            store(out, _mm_packus_epi16(first, second));
            const __m128i ascii =
                _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(first, nonAscii), zero),
                    _mm_cmpeq_epi16(_mm_and_si128(second, nonAscii), zero));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
            if (mask == 0xFFFF) {
                index += 16;
                out += 16;
                continue;
            }
            const auto prefix = static_cast<std::size_t>(std::countr_one(mask));
            index += prefix;
            out += prefix;
            do
                index = encodeOne(text, size, index, out);
            while (index < size && text[index] >= 0x80);
        }
        encodePortable(text, size, index, out);
    }

    std::size_t decodeVector(const unsigned char *bytes, std::size_t size, char16_t *out)
    {
        // No sequence gives more units than it has bytes, so a full store of 16 units fits
        // wherever 16 bytes remain.
        char16_t *const begin = out;
        const __m128i zero = _mm_setzero_si128();
        std::size_t index = 0;
        while (index + 16 <= size) {
            const __m128i block = load(bytes + index);
            store(out, _mm_unpacklo_epi8(block, zero));
            store(out + 8, _mm_unpackhi_epi8(block, zero));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(block));
            if (mask == 0) {
                index += 16;
                out += 16;
                continue;
            }
            const auto prefix = static_cast<std::size_t>(std::countr_zero(mask));
            index += prefix;
            out += prefix;
            do
                index = decodeOne(bytes, size, index, out);
            while (index < size && bytes[index] >= 0x80);
        }
        out += decodePortable(bytes, size, index, out);
        return static_cast<std::size_t>(out - begin);
    }
#endif

} // namespace

std::size_t utf8Length(std::u16string_view text, Kernel kernel)
{
#ifdef CONVERSION_SSE2
    if (kernel == Kernel::Vector)
        return lengthVector(text.data(), text.size());
#endif
    (void)kernel;
    return lengthPortable(text.data(), text.size());
}

void appendUtf8(std::u16string_view text, std::string &bytes, Kernel kernel)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + utf8Length(text, kernel));
    char *const out = bytes.data() + start;
#ifdef CONVERSION_SSE2
    if (kernel == Kernel::Vector)
        return encodeVector(text.data(), text.size(), out);
#endif
    encodePortable(text.data(), text.size(), 0, out);
}

std::u16string decodeUtf8(std::string_view bytes, Kernel kernel)
{
    // No byte gives more than one UTF-16 unit.
    std::u16string text(bytes.size(), u'\0');
    const auto *const in = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t written = 0;
#ifdef CONVERSION_SSE2
    if (kernel == Kernel::Vector)
        written = decodeVector(in, bytes.size(), text.data());
    else
#endif
        written = decodePortable(in, bytes.size(), 0, text.data());
    (void)kernel;
    text.resize(written);
    return text;
}

} // namespace conversion::transcode
