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

// The two conversions through bytes that are never held whole: a piece of the bytes at a time
// goes through a small buffer, and only the result takes memory of its size.

// The code page's character of each byte of the UTF-8 encoding of text: fromAnsi of the bytes
// that appendUtf8 gives.
std::u16string utf8Form(
    std::u16string_view text, const simd::Implementation &with = simd::chosen());

// The UTF-8 decoding of the code page's bytes of text: decodeUtf8 of the bytes that appendAnsi
// gives.
std::u16string decodeUtf8Form(
    std::u16string_view form, const simd::Implementation &with = simd::chosen());

// The number of bytes of the UTF-8 encoding of text.
std::size_t utf8Length(std::u16string_view text);

// How much of bytes decodes apart from the bytes after them as it would with them: up to the
// last byte that cannot continue a sequence, if one of the last three is such a byte, else all.
std::size_t completeUtf8Length(std::string_view bytes);

} // namespace conversion::transcode
