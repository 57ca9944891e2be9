// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "test_texts.h"

#include <gtest/gtest.h>

namespace {

using testing_texts::PrintTo;

std::string allBytes()
{
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

TEST(AnsiCodePage, EveryByteSurvivesTheWayToACharacterAndBack)
{
    const std::string bytes = allBytes();
    const std::u16string text = conversion::fromAnsi(bytes);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(conversion::toAnsi(text), bytes);
}

TEST(AnsiCodePage, AgreesWithIcuWindows1252OnEveryByte)
{
    const std::string bytes = allBytes();
    const std::u16string expected = testing_texts::oracleFromAnsi(bytes);
    ASSERT_EQ(expected.size(), 256u);
    EXPECT_EQ(conversion::fromAnsi(bytes), expected);
}

TEST(AnsiCodePage, UndefinedBytesAreTheirControlCharacters)
{
    EXPECT_EQ(conversion::fromAnsi("\x81\x8D\x8F\x90\x9D"), u"\u0081\u008D\u008F\u0090\u009D");
}

struct UnmappableCase
{
    const char *name;
    std::u16string text;
    std::string bytes;
};

class AnsiUnmappable : public testing::TestWithParam<UnmappableCase>
{
};

TEST_P(AnsiUnmappable, BecomesOneQuestionMarkPerUnit)
{
    EXPECT_EQ(conversion::toAnsi(GetParam().text), GetParam().bytes);
}

const UnmappableCase unmappableCases[] = {
    { "latin-extended", u"a\u0101b", "a?b" },
    // U+0080 has no byte: 0x80 stands for the euro sign.
    { "c1-control-without-byte", u"\u0080\u009F", "??" },
    { "euro-sign-maps", u"\u20AC", "\x80" },
    { "surrogate-pair", u"\U0001F600", "??" },
    { "lone-surrogate", u"\xD800", "?" },
};

INSTANTIATE_TEST_SUITE_P(Cases, AnsiUnmappable, testing::ValuesIn(unmappableCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

} // namespace
