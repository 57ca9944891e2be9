#include "conversion/transcode.h"

#include "conversion/stream.h"

#include <algorithm>
#include <cstdint>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace conversion::transcode {

namespace {

    // ICU counts in int32_t; longer texts go through in pieces of this many units.
    constexpr std::size_t chunkSize = std::size_t { 1 } << 24;

    void check(UErrorCode status)
    {
        if (U_FAILURE(status))
            throw StreamError(u_errorName(status));
    }

    // A piece of text that ends inside no surrogate pair.
    std::size_t utf16PieceLength(std::u16string_view text)
    {
        std::size_t length = std::min(text.size(), chunkSize);
        if (length < text.size() && U16_IS_LEAD(text[length - 1]))
            --length;
        return length;
    }

    // A piece of bytes that ends inside no sequence: it stops before a byte that cannot
    // continue one. Where the next four bytes are all continuation bytes, no sequence can
    // span the cut.
    std::size_t utf8PieceLength(std::string_view bytes)
    {
        const std::size_t length = std::min(bytes.size(), chunkSize);
        if (length == bytes.size())
            return length;
        for (std::size_t cut = length; cut + 4 > length; --cut) {
            if (!U8_IS_TRAIL(static_cast<std::uint8_t>(bytes[cut])))
                return cut;
        }
        return length;
    }

} // namespace

void appendUtf8(std::u16string_view text, std::string &bytes)
{
    while (!text.empty()) {
        const std::size_t length = utf16PieceLength(text);
        const std::size_t start = bytes.size();
        bytes.resize(start + 3 * length);
        std::int32_t written = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(bytes.data() + start, static_cast<std::int32_t>(3 * length), &written,
            text.data(), static_cast<std::int32_t>(length), 0xFFFD, nullptr, &status);
        check(status);
        bytes.resize(start + static_cast<std::size_t>(written));
        text.remove_prefix(length);
    }
}

std::u16string decodeUtf8(std::string_view bytes)
{
    // No byte gives more than one UTF-16 unit.
    std::u16string text(bytes.size(), u'\0');
    std::size_t end = 0;
    while (!bytes.empty()) {
        const std::size_t length = utf8PieceLength(bytes);
        std::int32_t written = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(text.data() + end, static_cast<std::int32_t>(length), &written,
            bytes.data(), static_cast<std::int32_t>(length), 0xFFFD, nullptr, &status);
        check(status);
        end += static_cast<std::size_t>(written);
        bytes.remove_prefix(length);
    }
    text.resize(end);
    return text;
}

} // namespace conversion::transcode
