// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// What the AVX-512 encoder, decoder and code page share: constants in every lane, tables as
// vectors, masks. Internal to the AVX-512 implementation, with internal linkage, and included
// only where its instruction sets are enabled.

#include <array>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace conversion::simd::avx512 {

namespace {

    template <typename Element, std::size_t count>
    __m512i loadTable(const std::array<Element, count> &table)
    {
        static_assert(sizeof table == 64);
        return _mm512_load_si512(table.data());
    }

    // A constant in every lane. Left to itself, GCC builds such a constant afresh from an
    // immediate wherever a loop uses it, on the port that the permutes and compresses need; hidden
    // behind an empty assembler statement, the constant is made once before the loop.
    __m512i opaque(__m512i value)
    {
        asm("" : "+v"(value));
        return value;
    }
    __m512i lanes16(std::uint16_t value)
    {
        return opaque(_mm512_set1_epi16(static_cast<short>(value)));
    }
    __m512i lanes32(std::uint32_t value)
    {
        return opaque(_mm512_set1_epi32(static_cast<int>(value)));
    }

    // The mask of the lowest count bits, count at most 64.
    std::uint64_t lowBits(std::size_t count)
    {
        return _bzhi_u64(~std::uint64_t { 0 }, static_cast<unsigned>(count));
    }

    // Where the text of the stretch before held nothing but ASCII, blocks are first tested for
    // ASCII, the fastest way; in any other text that test would go either way at random.
    constexpr std::size_t stretchLength = 512;

} // namespace

} // namespace conversion::simd::avx512
