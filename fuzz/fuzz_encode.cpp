// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Any Text encodes without a crash, and every Text without a lone surrogate decodes back.
#include "conversion/utf8_conversion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool hasLoneSurrogate(std::u16string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index];
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return true;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (index + 1 == text.size() || text[index + 1] < 0xDC00 || text[index + 1] > 0xDFFF)
                return true;
            ++index;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    const std::u16string form = conversion::UTF8_Encode(text);
    if (!hasLoneSurrogate(text) && conversion::UTF8_Decode(form) != text)
        std::abort();
    return 0;
}
