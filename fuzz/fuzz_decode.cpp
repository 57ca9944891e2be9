// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Any Text decodes without a crash: once as a UTF-8 form of arbitrary bytes, once as it is.
#include "conversion/ansi_code_page.h"
#include "conversion/utf8_conversion.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    (void)conversion::UTF8_Decode(conversion::fromAnsi(bytes));

    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    (void)conversion::UTF8_Decode(text);
    return 0;
}
