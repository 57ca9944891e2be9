// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace conversion::windows1252 {

// The characters of the bytes 0x80 to 0x9F; every other byte is the character of its own
// number.
inline constexpr std::array<char16_t, 32> upperControls = {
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

// The low and high bytes of the characters of 0x80..0x8F and 0x90..0x9F, for the byte
// shuffles of the vector kernels.
struct UpperHalves
{
    alignas(16) std::array<std::uint8_t, 16> low[2];
    alignas(16) std::array<std::uint8_t, 16> high[2];
};

inline constexpr UpperHalves upperHalves = [] {
    UpperHalves halves {};
    for (std::size_t index = 0; index < 32; ++index) {
        const char16_t unit = upperControls[index];
        halves.low[index / 16][index % 16] = static_cast<std::uint8_t>(unit & 0xFF);
        halves.high[index / 16][index % 16] = static_cast<std::uint8_t>(unit >> 8);
    }
    return halves;
}();

// The way back from the characters of the bytes 0x80..0x9F to their bytes, by a perfect
// hash: the key of a unit is its low byte plus its high byte, modulo 256, and its slot the
// low four bits of the key plus the displacement of the high four, modulo 32. The 32
// characters take the 32 slots, one each; a slot's character tells whether a unit is the
// one that belongs there. The vector kernels look the slots up with byte shuffles.
inline constexpr std::array<std::uint8_t, 16> slotDisplacement = { 0, 0, 0, 0, 16, 29, 29, 12, 10,
    2, 0, 0, 12, 14, 0, 0 };

constexpr unsigned slotOf(unsigned unit)
{
    const unsigned key = (unit + (unit >> 8)) & 0xFFu;
    return ((key & 0x0Fu) + slotDisplacement[key >> 4]) & 0x1Fu;
}

// By slot, in halves of 16 for the byte shuffle: the character's low and high byte, and its
// byte in the code page.
struct SlotTable
{
    alignas(16) std::array<std::uint8_t, 16> low[2];
    alignas(16) std::array<std::uint8_t, 16> high[2];
    alignas(16) std::array<std::uint8_t, 16> byte[2];
};

inline constexpr SlotTable slotTable = [] {
    SlotTable table {};
    for (unsigned index = 0; index < upperControls.size(); ++index) {
        const unsigned unit = upperControls[index];
        const unsigned slot = slotOf(unit);
        table.low[slot / 16][slot % 16] = static_cast<std::uint8_t>(unit & 0xFFu);
        table.high[slot / 16][slot % 16] = static_cast<std::uint8_t>(unit >> 8);
        table.byte[slot / 16][slot % 16] = static_cast<std::uint8_t>(0x80u + index);
    }
    return table;
}();

static_assert(
    [] {
        unsigned filled = 0;
        for (const char16_t unit : upperControls)
            filled |= 1u << slotOf(unit);
        return filled == 0xFFFFFFFFu;
    }(),
    "two characters share a slot");

} // namespace conversion::windows1252
