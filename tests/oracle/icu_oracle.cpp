// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "icu_oracle.h"

#include <cstdint>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace testing_texts {

namespace {

    // ICU's warnings are not failures and pass here, among them the one for a result that fills
    // its buffer and leaves no room for a closing zero.
    void check(UErrorCode status)
    {
        if (U_FAILURE(status))
            throw std::runtime_error(u_errorName(status));
    }

    // Runs ICU's "windows-1252" converter, with '?' for a character it lacks.
    template <typename Convert>
    auto withWindows1252(Convert convert)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter *converter = ucnv_open("windows-1252", &status);
        check(status);
        // The substitute is used when converting to bytes. A failure here stays in status, and ICU
        // calls given a failed status do nothing, so the check after closing reports it.
        ucnv_setSubstChars(converter, "?", 1, &status);
        auto result = convert(converter, status);
        ucnv_close(converter);
        // Checked only after the close, so that a failed conversion still releases the converter.
        check(status);
        return result;
    }

} // namespace

std::string oracleUtf8(std::u16string_view text)
{
    // Three bytes a unit is enough: a single unit, or the U+FFFD put in for a lone surrogate,
    // takes at most three, and a surrogate pair takes four for its two units.
    std::string bytes(3 * text.size(), '\0');
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(bytes.data(), static_cast<std::int32_t>(bytes.size()), &written, text.data(),
        static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    check(status);
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

// U+00E4 becomes the bytes C3 A4, which read back as the two characters U+00C3 U+00A4.
std::u16string oracleForm(std::u16string_view text) { return oracleFromAnsi(oracleUtf8(text)); }

std::u16string oracleFromAnsi(std::string_view bytes)
{
    return withWindows1252([&](UConverter *converter, UErrorCode &status) {
        std::u16string text(bytes.size(), u'\0');
        text.resize(static_cast<std::size_t>(
            ucnv_toUChars(converter, text.data(), static_cast<std::int32_t>(text.size()),
                bytes.data(), static_cast<std::int32_t>(bytes.size()), &status)));
        return text;
    });
}

std::string oracleToAnsi(std::u16string_view text)
{
    return withWindows1252([&](UConverter *converter, UErrorCode &status) {
        std::string bytes(text.size(), '\0');
        // A surrogate pair is one character and yields a single '?', so the result can be shorter
        // than the text.
        bytes.resize(static_cast<std::size_t>(
            ucnv_fromUChars(converter, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                text.data(), static_cast<std::int32_t>(text.size()), &status)));
        if (status == U_STRING_NOT_TERMINATED_WARNING)
            status = U_ZERO_ERROR;
        return bytes;
    });
}

std::u16string oracleDecode(std::string_view bytes)
{
    // UTF-8 never decodes to more units than it has bytes: four bytes give two units, and each
    // U+FFFD stands for at least one byte.
    std::u16string text(bytes.size(), u'\0');
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), static_cast<std::int32_t>(text.size()), &written,
        bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    check(status);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

} // namespace testing_texts
