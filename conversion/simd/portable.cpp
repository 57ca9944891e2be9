// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The portable implementation: the shared rules, one element at a time, for the whole input.
#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/implementation.h"

namespace conversion::simd::portable {

Progress encodeUtf8(const char16_t *text, std::size_t size, char *out)
{
    return { size, static_cast<std::size_t>(rules::encodeRest(text, size, 0, out) - out) };
}

Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out)
{
    return { size, static_cast<std::size_t>(rules::decodeRest(bytes, size, 0, out) - out) };
}

std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes)
{
    windows1252::toAnsiRest(text, size, 0, bytes);
    return size;
}

std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text)
{
    windows1252::fromAnsiRest(bytes, size, 0, text);
    return size;
}

} // namespace conversion::simd::portable
