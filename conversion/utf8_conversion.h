// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <string>

namespace conversion {

// The UTF-8 form of sData: one character for each byte of its UTF-8 encoding, each byte shown
// as its Windows-1252 character ("ä" gives "Ã¤"). A lone surrogate is encoded as U+FFFD. The
// empty Text gives the empty Text. Where any step fails (the stream cannot be created or
// opened, a member of it fails, memory runs short), sData comes back unchanged: a non-empty
// Text never gives the empty Text. Never throws.
std::u16string UTF8_Encode(std::u16string sData);

// The inverse of UTF8_Encode: turns each character back into its Windows-1252 byte ('?' for
// one the code page lacks) and decodes the bytes as UTF-8, with one U+FFFD for each maximal
// ill-formed subpart. The empty Text gives the empty Text. Where any step fails (the stream
// cannot be created or opened, a member of it fails, memory runs short), sData comes back
// unchanged. Never throws.
std::u16string UTF8_Decode(std::u16string sData);

// Writes sData to a new file at the path sFile: the byte order mark EF BB BF, then the UTF-8
// bytes of sData. True once the file is complete on disk; false for the empty Text, for a
// path where anything already stands (it is left as it was), and for any failure, which
// leaves no file behind. Where the file system can hold a file that has no name yet (Linux:
// most local file systems), a process killed during the save leaves nothing behind either.
// Never throws.
bool UTF8_EncodeToFile(std::u16string sData, std::u16string sFile);

// The text of the UTF-8 file at the path sFile, without its byte order mark, read to the
// file's end whatever size it reports (pseudo-files report 0). The empty Text where the file is
// missing, is no regular file or cannot be read, and at once, before anything is read, where
// its text would not fit in the memory available. Reads any path that UTF8_EncodeToFile
// writes. Never throws.
std::u16string UTF8_DecodeFromFile(std::u16string sFile);

} // namespace conversion
