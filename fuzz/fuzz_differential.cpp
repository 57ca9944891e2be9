// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Every kernel and both routines give what ICU gives, on any input: read once as a UTF-16
// text to encode, once as bytes to decode.
#include "conversion/ansi_code_page.h"
#include "conversion/transcode/transcode.h"
#include "conversion/utf8_conversion.h"
#include "icu_oracle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using conversion::Kernel;

constexpr Kernel kernels[] = { Kernel::Portable, Kernel::Sse2, Kernel::Ssse3, Kernel::Fastest };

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
    const std::u16string characters = conversion::fromAnsi(bytes, Kernel::Portable);
    require(characters == testing_texts::oracleFromAnsi(bytes));
    const std::string units = conversion::toAnsi(text, Kernel::Portable);
    for (const Kernel kernel : kernels) {
        std::string encoded;
        conversion::transcode::appendUtf8(text, encoded, kernel);
        require(encoded == utf8);
        require(conversion::transcode::utf8Length(text, kernel) == utf8.size());
        require(conversion::transcode::decodeUtf8(bytes, kernel) == decoded);
        require(conversion::fromAnsi(bytes, kernel) == characters);
        require(conversion::toAnsi(text, kernel) == units);
    }

    require(conversion::UTF8_Encode(text) == testing_texts::oracleFromAnsi(utf8));
    require(conversion::UTF8_Decode(characters) == decoded);
    return 0;
}
