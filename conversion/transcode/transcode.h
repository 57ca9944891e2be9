// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include "conversion/kernel.h"

#include <cstddef>
#include <string>
#include <string_view>

// The byte work behind the stream's charsets.
namespace conversion::transcode {

// The number of bytes of the UTF-8 encoding of text, a lone surrogate counted as U+FFFD.
std::size_t utf8Length(std::u16string_view text, Kernel kernel = Kernel::Fastest);

// Appends the UTF-8 encoding of text to bytes, growing bytes once; a lone surrogate becomes
// U+FFFD (EF BF BD).
void appendUtf8(std::u16string_view text, std::string &bytes, Kernel kernel = Kernel::Fastest);

// Decodes UTF-8 with one U+FFFD for each maximal ill-formed subpart.
std::u16string decodeUtf8(std::string_view bytes, Kernel kernel = Kernel::Fastest);

} // namespace conversion::transcode
