// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The ANSI code page, Windows-1252, as a bijection of all 256 byte values, and the tables that
// the implementations look its characters and bytes up in. Internal to the library.

#include <array>
#include <cstddef>
#include <cstdint>

namespace conversion::windows1252 {

// The characters of the bytes 0x80 to 0x9F; every other byte is the character of its own
// number.
inline constexpr std::array<char16_t, 32> charactersOf80To9F = {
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
        const char16_t unit = charactersOf80To9F[index];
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

namespace {

    constexpr unsigned slotOf(unsigned unit)
    {
        const unsigned key = (unit + (unit >> 8)) & 0xFFu;
        return ((key & 0x0Fu) + slotDisplacement[key >> 4]) & 0x1Fu;
    }

} // namespace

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
    for (unsigned index = 0; index < charactersOf80To9F.size(); ++index) {
        const unsigned unit = charactersOf80To9F[index];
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
        for (const char16_t unit : charactersOf80To9F)
            filled |= 1u << slotOf(unit);
        return filled == 0xFFFFFFFFu;
    }(),
    "two characters share a slot");

// The character of each byte.
inline constexpr std::array<char16_t, 256> characterTable = [] {
    std::array<char16_t, 256> table {};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = byte >= 0x80 && byte < 0xA0 ? charactersOf80To9F[byte - 0x80]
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

inline constexpr ByteTable byteTable = [] {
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

namespace {

    // The byte of a unit, '?' where the code page lacks it.
    inline char byteOf(char16_t unit)
    {
        return byteTable.pages[byteTable.pageOf[unit >> 8]][unit & 0xFFu];
    }

    // The code page's bytes of size units from index on.
    inline void toAnsiRest(const char16_t *text, std::size_t size, std::size_t index, char *bytes)
    {
        for (; index < size; ++index)
            bytes[index] = byteOf(text[index]);
    }

    // The code page's characters of size bytes from index on.
    inline void fromAnsiRest(const char *bytes, std::size_t size, std::size_t index, char16_t *text)
    {
        for (; index < size; ++index)
            text[index] = characterTable[static_cast<std::uint8_t>(bytes[index])];
    }

} // namespace

} // namespace conversion::windows1252
