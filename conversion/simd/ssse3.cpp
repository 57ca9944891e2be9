// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The kernels that need SSSE3: its byte shuffle packs the UTF-8 bytes of a block and looks up
// the characters of a code page's upper half. Built with SSSE3 enabled for this file only;
// the library calls in here only where the processor has it.
#include "conversion/simd/vector_kernels.h"

#ifdef CONVERSION_SSSE3_KERNELS
#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/ssse3_encoder.h"

#include <array>
#include <bit>
#include <cstdint>
#include <tmmintrin.h>

namespace conversion::vector {

namespace {

    // For each mask of eight 16-bit lanes, the shuffle that gathers the lanes of its set bits
    // at the start.
    struct GatherTable
    {
        alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle {};
    };

    constexpr GatherTable gatherTable = [] {
        GatherTable table;
        for (unsigned mask = 0; mask < 256; ++mask) {
            std::size_t kept = 0;
            table.shuffle[mask].fill(0x80);
            for (unsigned lane = 0; lane < 8; ++lane) {
                if ((mask >> lane & 1u) != 0) {
                    table.shuffle[mask][kept++] = static_cast<std::uint8_t>(2 * lane);
                    table.shuffle[mask][kept++] = static_cast<std::uint8_t>(2 * lane + 1);
                }
            }
        }
        return table;
    }();

    // Stores the lanes of units whose bits are set in keep at out and moves out past them.
    void gatherEight(__m128i units, unsigned keep, char16_t *&out)
    {
        store(out, _mm_shuffle_epi8(units, load(gatherTable.shuffle[keep].data())));
        out += std::popcount(keep);
    }

    // A block of 16 bytes, with the mask of its non-ASCII bytes, that starts a sequence and
    // holds only ASCII and two-byte sequences (a lead C2..DF and its continuation byte) gives
    // one unit for each of them, and returns the number of bytes decoded: 16, or 15 where the
    // last byte is a lead whose continuation lies beyond the block. Any other block is left
    // alone and 0 returned. Writes up to 16 units.
    std::size_t decodeTwoByteBlock(__m128i block, unsigned nonAscii, char16_t *&out)
    {
        // A sequence or two among ASCII, as in Western European prose, go faster one by one.
        if (std::popcount(nonAscii) < 6)
            return 0;
        // Compared with sign: ASCII is 0..127, continuation bytes 80..BF are below -64, leads
        // C2..DF lie from -62 to -33.
        const __m128i ascii = _mm_cmpgt_epi8(block, _mm_set1_epi8(-1));
        const __m128i continuation = _mm_cmplt_epi8(block, _mm_set1_epi8(-64));
        const __m128i lead = _mm_and_si128(
            _mm_cmpgt_epi8(block, _mm_set1_epi8(-63)), _mm_cmplt_epi8(block, _mm_set1_epi8(-32)));
        const auto asciiMask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
        const auto continuationMask = static_cast<unsigned>(_mm_movemask_epi8(continuation));
        const auto leadMask = static_cast<unsigned>(_mm_movemask_epi8(lead));
        // Every continuation byte follows a lead, and every lead but the last byte has one.
        if ((asciiMask | continuationMask | leadMask) != 0xFFFFu
            || continuationMask != ((leadMask << 1) & 0xFFFFu))
            return 0;
        const unsigned openLead = leadMask & 0x8000u;

        const __m128i zero = _mm_setzero_si128();
        const __m128i next = _mm_srli_si128(block, 1);
        const unsigned keep = ~(continuationMask | openLead) & 0xFFFFu;
        const auto unitsOf = [](__m128i bytes, __m128i following, __m128i leads) {
            const __m128i two =
                _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x1F)), 6),
                    _mm_and_si128(following, _mm_set1_epi16(0x3F)));
            return select(leads, two, bytes);
        };
        gatherEight(unitsOf(_mm_unpacklo_epi8(block, zero), _mm_unpacklo_epi8(next, zero),
                        _mm_unpacklo_epi8(lead, lead)),
            keep & 0xFFu, out);
        gatherEight(unitsOf(_mm_unpackhi_epi8(block, zero), _mm_unpackhi_epi8(next, zero),
                        _mm_unpackhi_epi8(lead, lead)),
            keep >> 8, out);
        return openLead != 0 ? 15 : 16;
    }

    // A block of 16 bytes that starts with five three-byte sequences, as in Chinese,
    // Japanese or Korean text, gives their five units and returns 15; any other block is left
    // alone and 0 returned. Writes up to 8 units.
    std::size_t decodeThreeByteBlock(__m128i block, char16_t *&out)
    {
        // Compared with sign: continuation bytes 80..BF are below -64; leads E0..EF have E as
        // their upper half.
        const auto continuationMask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(-64))));
        const auto leadMask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(static_cast<char>(0xF0))),
                _mm_set1_epi8(static_cast<char>(0xE0)))));
        if ((continuationMask & 0x7FFFu) != 0x6DB6u || (leadMask & 0x7FFFu) != 0x1249u)
            return 0;
        // Each sequence's lead and first continuation byte in a 16-bit lane, and its last byte
        // in a lane of its own.
        const __m128i leadAndSecond = _mm_shuffle_epi8(
            block, _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, -1, -1, -1, -1, -1, -1));
        const __m128i last = _mm_shuffle_epi8(
            block, _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1));
        const __m128i lead = _mm_and_si128(leadAndSecond, lanes16(0xFF));
        const __m128i second = _mm_srli_epi16(leadAndSecond, 8);
        // After E0 the second byte is at least A0 (no overlong form), after ED at most 9F (no
        // surrogate).
        const __m128i overlong = _mm_and_si128(
            _mm_cmpeq_epi16(lead, lanes16(0xE0)), _mm_cmplt_epi16(second, lanes16(0xA0)));
        const __m128i surrogate = _mm_and_si128(
            _mm_cmpeq_epi16(lead, lanes16(0xED)), _mm_cmpgt_epi16(second, lanes16(0x9F)));
        if (_mm_movemask_epi8(_mm_or_si128(overlong, surrogate)) != 0)
            return 0;
        const __m128i units =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lead, 12),
                             _mm_slli_epi16(_mm_and_si128(second, lanes16(0x3F)), 6)),
                _mm_and_si128(last, lanes16(0x3F)));
        store(out, units);
        out += 5;
        return 15;
    }

    // The blocks that the SSSE3 decoder takes at once: five three-byte sequences, or ASCII
    // with two-byte sequences.
    std::size_t decodeMultiByteBlock(__m128i block, unsigned nonAscii, char16_t *&out)
    {
        if ((nonAscii & 1u) != 0 && (_mm_cvtsi128_si32(block) & 0xF0) == 0xE0)
            return decodeThreeByteBlock(block, out);
        return decodeTwoByteBlock(block, nonAscii, out);
    }

    // The entry of each lane's slot in a table of two halves; upper marks the lanes whose slot
    // lies in the second half.
    __m128i lookUp(const std::array<std::uint8_t, 16> (&halves)[2], __m128i slot, __m128i upper)
    {
        return _mm_or_si128(_mm_andnot_si128(upper, _mm_shuffle_epi8(load(halves[0].data()), slot)),
            _mm_and_si128(upper, _mm_shuffle_epi8(load(halves[1].data()), slot)));
    }

} // namespace

char *encodeUtf8Ssse3(const char16_t *text, std::size_t size, char *out)
{
    return encodeUtf8<false>(text, size, out);
}

std::size_t decodeUtf8Ssse3(const unsigned char *bytes, std::size_t size, char16_t *out)
{
    return transcode::decodeBlocks(bytes, size, out, decodeMultiByteBlock);
}

void fromAnsiSsse3(const char *bytes, std::size_t size, char16_t *text)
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
        const __m128i upper = upperControlBytes(block);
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
    for (; index < size; ++index) {
        const auto byte = static_cast<std::uint8_t>(bytes[index]);
        text[index] = byte >= 0x80 && byte < 0xA0 ? windows1252::upperControls[byte - 0x80u]
                                                  : char16_t { byte };
    }
}

std::size_t toAnsiSsse3(const char16_t *text, std::size_t size, char *bytes)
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
        const __m128i own = _mm_andnot_si128(upperControlBytes(low), _mm_cmpeq_epi8(high, zero));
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

} // namespace conversion::vector
#endif
