// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "test_texts.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace testing_texts {

// Supplies the conversion tests with random texts, test names and comparisons with short failure
// messages. The random texts depend only on their arguments and keep drawing until they have
// exactly the requested number of code units. The two overloads of same share one template, which
// looks for the first difference only after a plain comparison has failed and then prints a small
// window around it from both sides. The helpers share no state, so tests can call them in any
// order.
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
            // A surrogate is thrown away and the loop draws again, so the length stays exact.
            const auto unit = static_cast<char16_t>(random() % 0x10000);
            if (unit < 0xD800 || unit > 0xDFFF)
                text.push_back(unit);
            break;
        }
        case Alphabet::Astral: {
            // Half the characters from the supplementary planes, as surrogate pairs.
            if (random() % 2 == 0 || text.size() + 2 > length) {
                // The modulus keeps the unit below the surrogates. This branch also fills a last
                // single unit: with 2 of 3 units present, a pair would not fit.
                text.push_back(static_cast<char16_t>(random() % 0xD800));
                break;
            }
            // The range ends at 0x10FFFF. For example, 0x1F600 less 0x10000 is 0xF600, which
            // splits into D83D and DE00.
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

// GoogleTest allows no hyphens in parameter names, so each one is dropped and the letter after it
// capitalised: "lead-0" becomes "Lead0". Names must stay unique within a suite, so two rows may
// not differ only in hyphens or in such a capital.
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

namespace testing_texts {

namespace {

    // The elements from a little before first to a little after it, in hexadecimal, with
    // first marked.
    template <typename Char>
    std::string windowAround(std::basic_string_view<Char> text, std::size_t first)
    {
        constexpr std::size_t reach = 8;
        std::string window;
        // Guards the unsigned subtraction, which would wrap around for a difference within the
        // first eight elements.
        const std::size_t begin = first > reach ? first - reach : 0;
        const std::size_t end = std::min(text.size(), first + reach + 1);
        for (std::size_t index = begin; index < end; ++index) {
            char element[8];
            // Without the unsigned type, a negative char such as FF would widen to FFFFFFFF and no
            // longer fit the buffer.
            std::snprintf(element, sizeof element, sizeof(Char) == 1 ? "%02X" : "%04X",
                static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(text[index])));
            window += index == first ? "[" : index == begin ? "" : " ";
            window += element;
            if (index == first)
                window += "]";
        }
        return window;
    }

    template <typename Char>
    testing::AssertionResult sameElements(
        std::basic_string_view<Char> actual, std::basic_string_view<Char> expected)
    {
        if (actual == expected)
            return testing::AssertionSuccess();
        // mismatch stops at the end of the shorter text, so the index is valid for both windows.
        // For "ab" against "abc" it is 2, the end of the first, whose window then has no marked
        // element.
        const auto first =
            static_cast<std::size_t>(std::ranges::mismatch(actual, expected).in1 - actual.begin());
        return testing::AssertionFailure()
            << "length " << actual.size() << ", expected " << expected.size()
            << "; first difference at " << first << ": " << windowAround(actual, first)
            << ", expected " << windowAround(expected, first);
    }

} // namespace

testing::AssertionResult same(std::u16string_view actual, std::u16string_view expected)
{
    return sameElements(actual, expected);
}

testing::AssertionResult same(std::string_view actual, std::string_view expected)
{
    return sameElements(actual, expected);
}

} // namespace testing_texts
