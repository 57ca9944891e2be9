// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The byte shuffles of 16 bytes that the SSSE3 and AVX2 implementations share. Internal to the
// library, with internal linkage, so that each file compiles them for its own instruction set.

#include "conversion/simd/shuffle_tables.h"
#include "conversion/simd/sse2_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tmmintrin.h>

namespace conversion::simd {

namespace {

    // Stores the bytes of four characters, each in a 32-bit lane of words with its count of
    // bytes (0 to 4) in the weighted sum entry. Writes 16 bytes.
    inline void spreadFour(__m128i words, std::size_t entry, char *&out)
    {
        store(out, _mm_shuffle_epi8(words, load(spreadTable.shuffle[entry].data())));
        out += spreadTable.length[entry];
    }

    // The entry of each lane's slot in a table of two halves; upper marks the lanes whose slot
    // lies in the second half.
    inline __m128i lookUp(
        const std::array<std::uint8_t, 16> (&halves)[2], __m128i slot, __m128i upper)
    {
        return _mm_or_si128(_mm_andnot_si128(upper, _mm_shuffle_epi8(load(halves[0].data()), slot)),
            _mm_and_si128(upper, _mm_shuffle_epi8(load(halves[1].data()), slot)));
    }

} // namespace

} // namespace conversion::simd
