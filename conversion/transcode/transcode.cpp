// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/transcode/transcode.h"

#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/transcode/append_converted.h"

#include <algorithm>

namespace conversion::transcode {

namespace {

    // A piece of text that ends inside no surrogate pair.
    std::size_t utf16PieceLength(std::u16string_view text)
    {
        std::size_t length = std::min(text.size(), pieceLength);
        if (length < text.size() && rules::isLead(text[length - 1]))
            --length;
        return length;
    }

    // A piece of bytes that ends inside no sequence: it stops before a byte that cannot
    // continue one. Where the four bytes up to the cut all continue one, no sequence can span
    // it.
    std::size_t utf8PieceLength(std::string_view bytes)
    {
        const std::size_t length = std::min(bytes.size(), pieceLength);
        if (length == bytes.size())
            return length;
        for (std::size_t cut = length; cut + 4 > length; --cut) {
            if ((static_cast<unsigned char>(bytes[cut]) & 0xC0u) != 0x80u)
                return cut;
        }
        return length;
    }

    // Each character of the code page is one byte and one unit, so any cut will do.
    template <typename Rest>
    std::size_t ansiPieceLength(Rest rest)
    {
        return std::min(rest.size(), pieceLength);
    }

} // namespace

void appendUtf8(std::u16string_view text, std::string &bytes, const simd::Implementation &with)
{
    // No unit takes more than three bytes.
    appendConverted<3>(
        bytes, text,
        [&with](const char16_t *units, std::size_t size, char *out) {
            const simd::Progress done = with.encodeUtf8(units, size, out);
            return rules::encodeRest(units, size, done.read, out + done.written);
        },
        utf16PieceLength);
}

std::u16string decodeUtf8(std::string_view bytes, const simd::Implementation &with)
{
    // No byte gives more than one UTF-16 unit.
    std::u16string text;
    appendConverted<1>(
        text, bytes,
        [&with](const char *first, std::size_t size, char16_t *out) {
            const auto *const units = reinterpret_cast<const unsigned char *>(first);
            const simd::Progress done = with.decodeUtf8(units, size, out);
            return rules::decodeRest(units, size, done.read, out + done.written);
        },
        utf8PieceLength);
    return text;
}

void appendAnsi(std::u16string_view text, std::string &bytes, const simd::Implementation &with)
{
    appendConverted<1>(
        bytes, text,
        [&with](const char16_t *units, std::size_t size, char *out) {
            windows1252::toAnsiRest(units, size, with.toAnsi(units, size, out), out);
            return out + size;
        },
        ansiPieceLength<std::u16string_view>);
}

std::u16string fromAnsi(std::string_view bytes, const simd::Implementation &with)
{
    std::u16string text;
    appendConverted<1>(
        text, bytes,
        [&with](const char *first, std::size_t size, char16_t *out) {
            windows1252::fromAnsiRest(first, size, with.fromAnsi(first, size, out), out);
            return out + size;
        },
        ansiPieceLength<std::string_view>);
    return text;
}

} // namespace conversion::transcode
