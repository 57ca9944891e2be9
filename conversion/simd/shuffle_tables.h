// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The tables of byte shuffles that the SSSE3 and AVX2 implementations share: they gather the
// bytes and units of a block that a step keeps. Internal to the library.

#include <array>
#include <cstddef>
#include <cstdint>

namespace conversion::simd {

// For the byte counts (0 to 4) of four characters in 32-bit lanes, counted as the number
// l0 + 5 l1 + 25 l2 + 125 l3: the shuffle that keeps each lane's bytes, and their number.
struct SpreadTable
{
    alignas(16) std::array<std::array<std::uint8_t, 16>, 625> shuffle {};
    std::array<std::uint8_t, 625> length {};
};

inline constexpr SpreadTable spreadTable = [] {
    SpreadTable table;
    for (unsigned counts = 0; counts < 625; ++counts) {
        std::size_t kept = 0;
        table.shuffle[counts].fill(0x80);
        for (unsigned lane = 0, rest = counts; lane < 4; ++lane, rest /= 5) {
            for (unsigned byte = 0; byte < rest % 5; ++byte)
                table.shuffle[counts][kept++] = static_cast<std::uint8_t>(4 * lane + byte);
        }
        table.length[counts] = static_cast<std::uint8_t>(kept);
    }
    return table;
}();

// For each mask of the non-ASCII units of a block of eight, the shuffle that keeps the
// low byte of every unit and the high byte of the non-ASCII ones, and how many it keeps.
struct PackTable
{
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle {};
    std::array<std::uint8_t, 256> length {};
};

inline constexpr PackTable packTable = [] {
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

// For each mask of eight 16-bit lanes, the shuffle that gathers the lanes of its set bits
// at the start.
struct GatherTable
{
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle {};
};

inline constexpr GatherTable gatherTable = [] {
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

} // namespace conversion::simd
