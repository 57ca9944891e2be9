// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The shuffles that pack the UTF-8 bytes of four characters, shared by the kernels of every
// instruction set. Internal to the library.

#include <array>
#include <cstddef>
#include <cstdint>

namespace conversion::vector {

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

} // namespace conversion::vector
