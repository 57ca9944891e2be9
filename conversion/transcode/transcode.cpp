// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/transcode/transcode.h"

#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/transcode/append_converted.h"

#include <algorithm>
#include <cstring>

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

std::u16string utf8Form(std::u16string_view text, const simd::Implementation &with)
{
    // No unit takes more than three bytes; capacity that no character reaches costs no memory.
    std::u16string form;
    char bytes[3 * pieceLength];
    std::u16string_view rest = text;
    appendPieces<3 * pieceLength>(form, 3 * text.size(), [&](char16_t *target) -> char16_t * {
        if (rest.empty())
            return nullptr;
        const std::size_t length = utf16PieceLength(rest);
        const simd::Progress done = with.encodeUtf8(rest.data(), length, bytes);
        const auto count = static_cast<std::size_t>(
            rules::encodeRest(rest.data(), length, done.read, bytes + done.written) - bytes);
        windows1252::fromAnsiRest(bytes, count, with.fromAnsi(bytes, count, target), target);
        rest.remove_prefix(length);
        return target + count;
    });
    return form;
}

std::u16string decodeUtf8Form(std::u16string_view form, const simd::Implementation &with)
{
    // No byte gives more than one unit. The bytes of a sequence that a piece cuts off are
    // carried over to the front of the next piece.
    std::u16string text;
    char bytes[pieceLength + 3];
    std::size_t carried = 0;
    std::u16string_view rest = form;
    appendPieces<pieceLength + 3>(text, form.size(), [&](char16_t *target) -> char16_t * {
        if (rest.empty() && carried == 0)
            return nullptr;
        const std::size_t length = std::min(rest.size(), pieceLength);
        char *const piece = bytes + carried;
        windows1252::toAnsiRest(
            rest.data(), length, with.toAnsi(rest.data(), length, piece), piece);
        rest.remove_prefix(length);
        const std::size_t size = carried + length;
        const std::size_t complete =
            rest.empty() ? size : completeUtf8Length(std::string_view(bytes, size));
        const auto *const units = reinterpret_cast<const unsigned char *>(bytes);
        const simd::Progress done = with.decodeUtf8(units, complete, target);
        char16_t *const end = rules::decodeRest(units, complete, done.read, target + done.written);
        carried = size - complete;
        std::memmove(bytes, bytes + complete, carried);
        return end;
    });
    return text;
}

std::size_t utf8Length(std::u16string_view text)
{
    std::size_t length = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index];
        if (unit < 0x80u) {
            length += 1;
        } else if (unit < 0x800u) {
            length += 2;
        } else if (rules::isLead(unit) && index + 1 < text.size()
            && rules::isTrail(text[index + 1])) {
            length += 4;
            ++index;
        } else {
            length += 3;
        }
    }
    return length;
}

std::size_t completeUtf8Length(std::string_view bytes)
{
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        if ((static_cast<unsigned char>(bytes[bytes.size() - back]) & 0xC0u) != 0x80u)
            return bytes.size() - back;
    }
    return bytes.size();
}

} // namespace conversion::transcode
