// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include "conversion/simd/implementation.h"

#include <string>
#include <string_view>

// The byte work behind the stream's charsets: each routine runs the steps of an implementation
// (the one the library chose, unless told otherwise) and finishes what they leave with the
// portable rules. Internal to the library.
namespace conversion::transcode {

// Appends the UTF-8 encoding of text to bytes, growing bytes once; a lone surrogate becomes
// U+FFFD (EF BF BD).
void appendUtf8(std::u16string_view text, std::string &bytes,
    const simd::Implementation &with = simd::chosen());

// Decodes UTF-8 with one U+FFFD for each maximal ill-formed subpart.
std::u16string decodeUtf8(
    std::string_view bytes, const simd::Implementation &with = simd::chosen());

// Appends the code page's byte of each unit to bytes, '?' for a unit that it lacks.
void appendAnsi(std::u16string_view text, std::string &bytes,
    const simd::Implementation &with = simd::chosen());

// The code page's character of each byte.
std::u16string fromAnsi(std::string_view bytes, const simd::Implementation &with = simd::chosen());

} // namespace conversion::transcode
