// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <string>
#include <string_view>

namespace conversion {

// The ANSI code page, Windows-1252, as a bijection of all 256 byte values: the five bytes
// that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same number, so every byte survives the way to a character and back.

// One byte for each UTF-16 code unit; a unit that the code page lacks becomes '?'.
std::string toAnsi(std::u16string_view text);

// Appends the bytes of toAnsi(text) to bytes, growing bytes once.
void appendAnsi(std::u16string_view text, std::string &bytes);

// One character for each byte.
std::u16string fromAnsi(std::string_view bytes);

} // namespace conversion
