// The kernels that need SSSE3: its byte shuffle packs the UTF-8 bytes of a block and looks up
// the characters of a code page's upper half. Built with SSSE3 enabled for this file only;
// the library calls in here only where the processor has it.
#include "conversion/vector_kernels.h"

#ifdef CONVERSION_SSSE3_KERNELS
#include "conversion/transcode_steps.h"
#include "conversion/windows_1252.h"

#include <array>
#include <cstdint>
#include <tmmintrin.h>

namespace conversion::vector {

namespace {

    using transcode::load;
    using transcode::store;

    // For each mask of the non-ASCII units of a block of eight, the shuffle that keeps the
    // low byte of every unit and the high byte of the non-ASCII ones, and how many it keeps.
    struct PackTable
    {
        alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle {};
        std::array<std::uint8_t, 256> length {};
    };

    constexpr PackTable packTable = [] {
        PackTable table;
        for (unsigned mask = 0; mask < 256; ++mask) {
            std::size_t kept = 0;
            table.shuffle[mask].fill(0x80);
            for (unsigned lane = 0; lane < 8; ++lane) {
                table.shuffle[mask][kept++] = static_cast<std::uint8_t>(2 * lane);
                if ((mask >> lane & 1u) != 0)
                    table.shuffle[mask][kept++] = static_cast<std::uint8_t>(2 * lane + 1);
            }
            table.length[mask] = static_cast<std::uint8_t>(kept);
        }
        return table;
    }();

    // Eight units below U+0800 as one or two bytes each. Writes 16 bytes.
    void encodeEightBelow800(__m128i units, unsigned nonAscii, char *&out)
    {
        const __m128i ascii = _mm_cmpeq_epi16(
            _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
        const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0));
        const __m128i first =
            _mm_or_si128(_mm_and_si128(ascii, units), _mm_andnot_si128(ascii, lead));
        const __m128i continuation = _mm_slli_epi16(
            _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80)), 8);
        const __m128i words = _mm_or_si128(first, continuation);
        store(out, _mm_shuffle_epi8(words, load(packTable.shuffle[nonAscii].data())));
        out += packTable.length[nonAscii];
    }

    // The low and high bytes of the characters of 0x80..0x8F and 0x90..0x9F.
    struct UpperHalves
    {
        alignas(16) std::array<std::uint8_t, 16> low[2];
        alignas(16) std::array<std::uint8_t, 16> high[2];
    };

    constexpr UpperHalves upperHalves = [] {
        UpperHalves halves {};
        for (std::size_t index = 0; index < 32; ++index) {
            const char16_t unit = windows1252::upperControls[index];
            halves.low[index / 16][index % 16] = static_cast<std::uint8_t>(unit & 0xFF);
            halves.high[index / 16][index % 16] = static_cast<std::uint8_t>(unit >> 8);
        }
        return halves;
    }();

} // namespace

void encodeUtf8Ssse3(const char16_t *text, std::size_t size, char *out)
{
    // The output holds at least one byte per unit still to come, so a full store of 16 bytes
    // fits wherever 16 units remain, and n bytes more where n more units remain.
    std::size_t index = 0;
    while (index + 16 <= size) {
        const __m128i first = load(text + index);
        const __m128i second = load(text + index + 8);
        const auto nonAscii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(
            transcode::unitsAbove(first, 0x7F), transcode::unitsAbove(second, 0x7F))));
        if (nonAscii == 0) {
            store(out, _mm_packus_epi16(first, second));
            index += 16;
            out += 16;
            continue;
        }
        const transcode::BlockKind kind = transcode::kindOf(first, second);
        if (kind == transcode::BlockKind::Below800 && index + 24 <= size) {
            encodeEightBelow800(first, nonAscii & 0xFFu, out);
            encodeEightBelow800(second, nonAscii >> 8, out);
            index += 16;
        } else if (kind == transcode::BlockKind::Above800) {
            transcode::encodeAbove800(text + index, out);
            index += 16;
        } else if (index + 19 <= size) {
            index = transcode::encodeMixed(text, size, index, out);
        } else {
            break;
        }
    }
    while (index < size)
        index = transcode::encodeOne(text, size, index, out);
}

void fromAnsiSsse3(const char *bytes, std::size_t size, char16_t *text)
{
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i bit4 = _mm_set1_epi8(0x10);
    const __m128i low0 = load(upperHalves.low[0].data());
    const __m128i low1 = load(upperHalves.low[1].data());
    const __m128i high0 = load(upperHalves.high[0].data());
    const __m128i high1 = load(upperHalves.high[1].data());
    std::size_t index = 0;
    for (; index + 16 <= size; index += 16) {
        const __m128i block = load(bytes + index);
        const __m128i upper = upperControlBytes(block);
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
    for (; index < size; ++index) {
        const auto byte = static_cast<std::uint8_t>(bytes[index]);
        text[index] = byte >= 0x80 && byte < 0xA0 ? windows1252::upperControls[byte - 0x80u]
                                                  : char16_t { byte };
    }
}

} // namespace conversion::vector
#endif
