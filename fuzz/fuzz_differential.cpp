// Every kernel and both routines give what ICU gives, on any input: read once as a UTF-16
// text to encode, once as bytes to decode.
#include "conversion/ansi_code_page.h"
#include "conversion/transcode.h"
#include "conversion/utf8_conversion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace {

using conversion::Kernel;

constexpr Kernel kernels[] = { Kernel::Portable, Kernel::Sse2, Kernel::Fastest };

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string icuUtf8(std::u16string_view text)
{
    std::string bytes(3 * text.size(), '\0');
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(bytes.data(), static_cast<std::int32_t>(bytes.size()), &written, text.data(),
        static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    require(U_SUCCESS(status));
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

std::u16string icuDecode(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), static_cast<std::int32_t>(text.size()), &written,
        bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    require(U_SUCCESS(status));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::u16string icuFromWindows1252(std::string_view bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    static UConverter *const converter = ucnv_open("windows-1252", &status);
    require(U_SUCCESS(status));
    std::u16string text(bytes.size(), u'\0');
    text.resize(static_cast<std::size_t>(
        ucnv_toUChars(converter, text.data(), static_cast<std::int32_t>(text.size()), bytes.data(),
            static_cast<std::int32_t>(bytes.size()), &status)));
    require(U_SUCCESS(status));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));

    const std::string utf8 = icuUtf8(text);
    const std::u16string decoded = icuDecode(bytes);
    const std::u16string characters = conversion::fromAnsi(bytes, Kernel::Portable);
    require(characters == icuFromWindows1252(bytes));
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

    require(conversion::UTF8_Encode(text) == icuFromWindows1252(utf8));
    require(conversion::UTF8_Decode(characters) == decoded);
    return 0;
}
