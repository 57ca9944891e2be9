// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <string>

namespace conversion {

// The UTF-8 form of sData: one character for each byte of its UTF-8 encoding, each byte shown
// as its Windows-1252 character ("ä" gives "Ã¤"). A lone surrogate is encoded as U+FFFD. The
// empty Text gives the empty Text; where the stream cannot be created or opened, sData comes
// back unchanged. Never throws.
std::u16string UTF8_Encode(std::u16string sData);

// The inverse of UTF8_Encode: turns each character back into its Windows-1252 byte ('?' for
// one the code page lacks) and decodes the bytes as UTF-8, with one U+FFFD for each maximal
// ill-formed subpart. The empty Text gives the empty Text; where the stream cannot be created
// or opened, sData comes back unchanged. Never throws.
std::u16string UTF8_Decode(std::u16string sData);

// Writes sData to a new file at the path sFile: the byte order mark EF BB BF, then the UTF-8
// bytes of sData. True once the file is complete on disk; false for the empty Text, for a
// path where anything already stands (it is left as it was), and for any failure, which
// leaves no file behind. Never throws.
bool UTF8_EncodeToFile(std::u16string sData, std::u16string sFile);

// The text of the UTF-8 file at the path sFile, without its byte order mark. The empty Text
// where the file is missing, is no regular file or cannot be read. Never throws.
std::u16string UTF8_DecodeFromFile(std::u16string sFile);

} // namespace conversion
