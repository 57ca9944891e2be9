// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The blocks that the AVX-512 decoder takes at once: the shape of a block of 64 bytes and the
// units of one that is well-formed. Internal to the AVX-512 implementation, with internal
// linkage, and included only where its instruction sets are enabled.

#include "conversion/simd/avx512_vectors.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace conversion::simd::avx512 {

namespace {

    alignas(64) constexpr std::array<std::uint8_t, 64> byteNumbers = [] {
        std::array<std::uint8_t, 64> numbers {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            numbers[byte] = static_cast<std::uint8_t>(byte);
        return numbers;
    }();

    // For each byte, the byte before it (the first one gets the last).
    alignas(64) constexpr std::array<std::uint8_t, 64> previousByte = [] {
        std::array<std::uint8_t, 64> numbers {};
        for (std::size_t byte = 0; byte < 64; ++byte)
            numbers[byte] = static_cast<std::uint8_t>((byte + 63) % 64);
        return numbers;
    }();

    // Each byte with the one after it in a 16-bit lane, for the bytes 0-31 and 32-63.
    alignas(64) constexpr std::array<std::array<std::uint8_t, 64>, 2> bytePairs = [] {
        std::array<std::array<std::uint8_t, 64>, 2> pairs {};
        for (std::size_t half = 0; half < 2; ++half) {
            for (std::size_t lane = 0; lane < 32; ++lane) {
                pairs[half][2 * lane] = static_cast<std::uint8_t>(32 * half + lane);
                pairs[half][2 * lane + 1] = static_cast<std::uint8_t>((32 * half + lane + 1) % 64);
            }
        }
        return pairs;
    }();

    // How a block of 64 bytes that starts a sequence can be taken, with end given: the bytes
    // up to end (61 to 64) are to be decoded, and the sequence from end on, if any, starts the
    // next block.
    struct BlockShape
    {
        // The leads of the sequences within end, ASCII included.
        std::uint64_t leads;
        // Of those, the leads of sequences of two bytes or more, of three or more, and of four.
        std::uint64_t twoOrMore;
        std::uint64_t threeOrMore;
        std::uint64_t four;
        // Whether the bytes within end are well-formed and end with a whole sequence.
        bool wellFormed;
    };

    __m512i bytes8(unsigned char value)
    {
        return opaque(_mm512_set1_epi8(static_cast<char>(value)));
    }

    [[gnu::always_inline]] inline BlockShape shapeOf(__m512i block, std::size_t end)
    {
        // Compared with sign, the continuation bytes 80..BF are those below -64.
        const std::uint64_t continuation = _mm512_cmplt_epi8_mask(block, bytes8(0xC0));
        const std::uint64_t twoOrMore = _mm512_cmpge_epu8_mask(block, bytes8(0xC0));
        const std::uint64_t threeOrMore = _mm512_cmpge_epu8_mask(block, bytes8(0xE0));
        const std::uint64_t within = lowBits(end);
        // C0 and C1 start nothing.
        std::uint64_t faults = _mm512_mask_cmplt_epu8_mask(twoOrMore, block, bytes8(0xC2));
        std::uint64_t four = 0;
        std::uint64_t calledPastTheBlock = twoOrMore >> 63;
        if ((threeOrMore & within) != 0) {
            four = _mm512_cmpge_epu8_mask(block, bytes8(0xF0));
            // After E0 and ED the second byte lies in a narrower range (no overlong form, no
            // surrogate); so after F0 and F4 (no overlong form, nothing past U+10FFFF), and F5
            // to FF start nothing.
            const __m512i previous = _mm512_permutexvar_epi8(loadTable(previousByte), block);
            const auto after = [&](unsigned char lead) {
                return _mm512_cmpeq_epi8_mask(previous, bytes8(lead));
            };
            std::uint64_t outOfRange = _mm512_mask_cmplt_epu8_mask(after(0xE0), block, bytes8(0xA0))
                | _mm512_mask_cmpgt_epu8_mask(after(0xED), block, bytes8(0x9F));
            if ((four & within) != 0) {
                faults |= _mm512_mask_cmpge_epu8_mask(four, block, bytes8(0xF5));
                outOfRange |= _mm512_mask_cmplt_epu8_mask(after(0xF0), block, bytes8(0x90))
                    | _mm512_mask_cmpgt_epu8_mask(after(0xF4), block, bytes8(0x8F));
            }
            faults |= outOfRange & ~std::uint64_t { 1 };
            calledPastTheBlock |= (threeOrMore >> 62) | (four >> 61);
        }
        // The continuation bytes that the leads call for are exactly those there are, and no
        // sequence within end reaches past it.
        const std::uint64_t called = (twoOrMore << 1) | (threeOrMore << 2) | (four << 3);
        faults = (faults | (called ^ continuation)) & within;
        const bool reachesPast = end < 64 ? ((called >> end) & 1u) != 0 : calledPastTheBlock != 0;
        const std::uint64_t leads = ~continuation & within;
        return { leads, twoOrMore & leads, threeOrMore & leads, four & leads,
            faults == 0 && !reachesPast };
    }

    // Decodes the well-formed sequences of one or two bytes that start at the leads of a block
    // and returns the end of what it wrote.
    [[gnu::always_inline]] inline char16_t *decodeUpToTwo(
        __m512i block, const BlockShape &shape, char16_t *out)
    {
        for (std::size_t half = 0; half < 2; ++half) {
            // Each byte with the one after it; a lead of two bytes gives its five bits above the
            // six of the byte after it.
            const __m512i pair = _mm512_permutexvar_epi8(loadTable(bytePairs[half]), block);
            const __m512i twoBytes =
                _mm512_maddubs_epi16(_mm512_and_si512(pair, lanes16(0x3F1F)), lanes16(0x0140));
            const auto two = static_cast<__mmask32>(shape.twoOrMore >> (32 * half));
            const __m512i units =
                _mm512_mask_blend_epi16(two, _mm512_and_si512(pair, lanes16(0xFF)), twoBytes);
            const auto keep = static_cast<__mmask32>(shape.leads >> (32 * half));
            const auto count =
                static_cast<std::size_t>(std::popcount(static_cast<std::uint32_t>(keep)));
            _mm512_mask_storeu_epi16(out, static_cast<__mmask32>(lowBits(count)),
                _mm512_maskz_compress_epi16(keep, units));
            out += count;
        }
        return out;
    }

    // Decodes the well-formed sequences of one to three bytes, or with four set of one to
    // four, that start at the leads of a block, 32 units at a time in 16-bit lanes, and
    // returns the end of what it wrote. Each lane gathers the bytes from its sequence's lead
    // on. A sequence of four bytes gives two units: its lead surrogate from its first three
    // bytes, in the lane of its lead, and its trail surrogate from its last two, in a lane of
    // its own that starts at its third byte.
    template <bool four>
    [[gnu::always_inline]] inline char16_t *decodeInLanes(
        __m512i block, const BlockShape &shape, char16_t *out)
    {
        const std::uint64_t starts = four ? shape.leads | (shape.four << 2) : shape.leads;
        const __m512i positions = _mm512_maskz_compress_epi8(starts, loadTable(byteNumbers));
        const auto units = static_cast<std::size_t>(std::popcount(starts));
        // By unit in order: those of sequences of two bytes or more, of three, and the
        // surrogates.
        const std::uint64_t twoOrMore = _pext_u64(shape.twoOrMore, starts);
        const std::uint64_t three = _pext_u64(shape.threeOrMore & ~shape.four, starts);
        const std::uint64_t leadSurrogate = four ? _pext_u64(shape.four, starts) : 0;
        const std::uint64_t trailSurrogate = four ? _pext_u64(shape.four << 2, starts) : 0;
        // With sequences of four bytes the count of units goes either way around 32 at random:
        // both halves are always taken, the second stored under an empty mask where it holds
        // none.
        const std::uint64_t stored = lowBits(units);
        for (std::size_t first = 0; first < (four ? 64 : units); first += 32) {
            const __m512i start =
                _mm512_cvtepu8_epi16(first == 0 ? _mm512_castsi512_si256(positions)
                                                : _mm512_extracti64x4_epi64(positions, 1));
            // Each lane's first byte with the one after it, and the byte after that.
            const __m512i leadAndSecond = _mm512_permutexvar_epi8(
                _mm512_add_epi8(
                    _mm512_or_si512(start, _mm512_slli_epi16(start, 8)), lanes16(0x0100)),
                block);
            const __m512i third =
                _mm512_permutexvar_epi8(_mm512_add_epi16(start, lanes16(2)), block);
            const auto isThree = static_cast<__mmask32>(three >> first);
            const auto isTwoOrMore = static_cast<__mmask32>(twoOrMore >> first);
            const auto isLead = static_cast<__mmask32>(leadSurrogate >> first);
            const auto isTrail = static_cast<__mmask32>(trailSurrogate >> first);
            // The bits of the first byte below its marks, above the six of the next byte: five
            // for two bytes, four for three; for a lead surrogate the three of F0..F4, for a
            // trail surrogate the lowest four of the sequence's third byte.
            __m512i payload = _mm512_mask_mov_epi16(lanes16(0x3F1F), isThree, lanes16(0x3F0F));
            if constexpr (four) {
                payload = _mm512_mask_mov_epi16(payload, isLead, lanes16(0x3F07));
                payload = _mm512_mask_mov_epi16(payload, isTrail, lanes16(0x3F0F));
            }
            const __m512i upper =
                _mm512_maddubs_epi16(_mm512_and_si512(leadAndSecond, payload), lanes16(0x0140));
            const __m512i threeBytes = _mm512_or_si512(
                _mm512_slli_epi16(upper, 6), _mm512_and_si512(third, lanes16(0x3F)));
            __m512i result = _mm512_and_si512(leadAndSecond, lanes16(0xFF));
            result = _mm512_mask_mov_epi16(result, isTwoOrMore, upper);
            result = _mm512_mask_mov_epi16(result, isThree, threeBytes);
            if constexpr (four) {
                // The code point less 0x10000, shifted down by ten: the two bits of the third
                // byte above its lowest four join those of the first two.
                const __m512i leadUnit = _mm512_add_epi16(
                    _mm512_add_epi16(_mm512_slli_epi16(upper, 2),
                        _mm512_and_si512(_mm512_srli_epi16(third, 4), lanes16(0x03))),
                    lanes16(0xD800 - 0x40));
                result = _mm512_mask_mov_epi16(result, isLead, leadUnit);
                result =
                    _mm512_mask_mov_epi16(result, isTrail, _mm512_or_si512(upper, lanes16(0xDC00)));
            }
            _mm512_mask_storeu_epi16(out + first, static_cast<__mmask32>(stored >> first), result);
        }
        return out + units;
    }

} // namespace

} // namespace conversion::simd::avx512
