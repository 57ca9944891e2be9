#include "conversion/ansi_code_page.h"

#include <array>
#include <cstdint>

namespace conversion {

namespace {

    // The characters of the bytes 0x80 to 0x9F; every other byte is the character of its own
    // number.
    constexpr std::array<char16_t, 32> upperControls = {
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

    constexpr char16_t characterOf(std::uint8_t byte)
    {
        return byte >= 0x80 && byte < 0xA0 ? upperControls[byte - 0x80u] : char16_t { byte };
    }

    char byteOf(char16_t unit)
    {
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
            return static_cast<char>(unit);
        for (std::size_t index = 0; index < upperControls.size(); ++index) {
            if (upperControls[index] == unit)
                return static_cast<char>(0x80 + index);
        }
        return '?';
    }

} // namespace

std::string toAnsi(std::u16string_view text)
{
    std::string bytes(text.size(), '\0');
    for (std::size_t index = 0; index < text.size(); ++index)
        bytes[index] = byteOf(text[index]);
    return bytes;
}

std::u16string fromAnsi(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t index = 0; index < bytes.size(); ++index)
        text[index] = characterOf(static_cast<std::uint8_t>(bytes[index]));
    return text;
}

} // namespace conversion
