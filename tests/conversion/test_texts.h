// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include "icu_oracle.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

namespace testing_texts {

// The preset text of the converter window.
inline constexpr std::u16string_view presetText =
    u"Ansi-String mit deutschen Umlauten \u00E4\u00F6\u00FC \u00C4\u00D6\u00DC \u00DF.";

// Which characters a random text draws from.
enum class Alphabet { Ascii, Latin1, Bmp, Astral };

// A reproducible random text of length code units without lone surrogates.
std::u16string randomText(Alphabet alphabet, std::size_t length, std::uint32_t seed);

} // namespace testing_texts

namespace testing_texts {

// A GoogleTest parameter name from a row name such as "lone-surrogate".
std::string rowName(std::string_view name);

// Success for equal texts or bytes; otherwise a failure that names both lengths, the first
// position where they differ and the units (or bytes) around it in hexadecimal, and no more:
// texts of millions of units stay out of the message.
testing::AssertionResult same(std::u16string_view actual, std::u16string_view expected);
testing::AssertionResult same(std::string_view actual, std::string_view expected);

} // namespace testing_texts

namespace testing_texts {

// Prints a table row by its name in test output, for rows with a `name` member.
template <typename Row>
requires requires(const Row &row) { std::string_view(row.name); }
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

} // namespace testing_texts
