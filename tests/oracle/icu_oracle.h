// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <string>
#include <string_view>

// ICU as the oracle that the tests and fuzz targets hold the conversion against. A failing ICU
// call throws std::runtime_error.
namespace testing_texts {

// The UTF-8 form computed independently through ICU: UTF-8 bytes, each read back through
// ICU's "windows-1252" converter.
std::u16string oracleForm(std::u16string_view text);

// ICU's reading of bytes as UTF-8, substituting U+FFFD.
std::u16string oracleDecode(std::string_view bytes);

// ICU's UTF-8 encoding of text, substituting U+FFFD for a lone surrogate.
std::string oracleUtf8(std::u16string_view text);

// ICU's "windows-1252" converter: one character for each byte, and one byte for each
// character, '?' for one it lacks.
std::u16string oracleFromAnsi(std::string_view bytes);
std::string oracleToAnsi(std::u16string_view text);

} // namespace testing_texts
