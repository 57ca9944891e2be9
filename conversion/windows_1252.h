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

} // namespace conversion::windows1252
