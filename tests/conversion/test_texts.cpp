// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "test_texts.h"

#include <random>

namespace testing_texts {

std::u16string randomText(Alphabet alphabet, std::size_t length, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::u16string text;
    text.reserve(length);
    while (text.size() < length) {
        switch (alphabet) {
        case Alphabet::Ascii:
            text.push_back(static_cast<char16_t>(random() % 0x80));
            break;
        case Alphabet::Latin1:
            text.push_back(static_cast<char16_t>(random() % 0x100));
            break;
        case Alphabet::Bmp: {
            const auto unit = static_cast<char16_t>(random() % 0x10000);
            if (unit < 0xD800 || unit > 0xDFFF)
                text.push_back(unit);
            break;
        }
        case Alphabet::Astral: {
            // Half the characters from the supplementary planes, as surrogate pairs.
            if (random() % 2 == 0 || text.size() + 2 > length) {
                text.push_back(static_cast<char16_t>(random() % 0xD800));
                break;
            }
            const std::uint32_t code = 0x10000 + random() % 0x100000;
            text.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            break;
        }
        }
    }
    return text;
}

} // namespace testing_texts

namespace testing_texts {

std::string rowName(std::string_view name)
{
    std::string result;
    bool upper = true;
    for (const char c : name) {
        if (c == '-') {
            upper = true;
            continue;
        }
        result.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        upper = false;
    }
    return result;
}

} // namespace testing_texts
