// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Every implementation that this processor runs and both routines give what ICU gives, on any
// input: read once as a UTF-16 text to encode, once as bytes to decode, each step alone and
// both ways between a text and its UTF-8 form in pieces.
#include "conversion/ansi_code_page.h"
#include "conversion/simd/implementation.h"
#include "conversion/transcode/transcode.h"
#include "conversion/utf8_conversion.h"
#include "icu_oracle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));

    const std::string utf8 = testing_texts::oracleUtf8(text);
    const std::u16string decoded = testing_texts::oracleDecode(bytes);
    const auto &portable = conversion::simd::supported().front();
    const std::u16string characters = conversion::transcode::fromAnsi(bytes, portable);
    require(characters == testing_texts::oracleFromAnsi(bytes));
    std::string units;
    conversion::transcode::appendAnsi(text, units, portable);
    require(conversion::toAnsi(text) == units);
    for (const auto &implementation : conversion::simd::supported()) {
        std::string encoded;
        conversion::transcode::appendUtf8(text, encoded, implementation);
        require(encoded == utf8);
        require(conversion::transcode::decodeUtf8(bytes, implementation) == decoded);
        require(conversion::transcode::fromAnsi(bytes, implementation) == characters);
        std::string ansi;
        conversion::transcode::appendAnsi(text, ansi, implementation);
        require(ansi == units);
        require(conversion::transcode::utf8Form(text, implementation)
            == testing_texts::oracleFromAnsi(utf8));
        require(conversion::transcode::decodeUtf8Form(characters, implementation) == decoded);
    }

    require(conversion::UTF8_Encode(text) == testing_texts::oracleFromAnsi(utf8));
    require(conversion::UTF8_Decode(characters) == decoded);
    return 0;
}
