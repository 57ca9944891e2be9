#pragma once

#include <string>
#include <string_view>

// The byte work behind the stream's charsets.
namespace conversion::transcode {

// Appends the UTF-8 encoding of text to bytes; a lone surrogate becomes U+FFFD (EF BF BD).
void appendUtf8(std::u16string_view text, std::string &bytes);

// Decodes UTF-8 with one U+FFFD for each maximal ill-formed subpart.
std::u16string decodeUtf8(std::string_view bytes);

} // namespace conversion::transcode
