// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"

#include "conversion/transcode/transcode.h"

namespace conversion {

// Hands the code page conversions on to the transcode functions, with toAnsi and appendAnsi
// sharing one appending routine.
std::string toAnsi(std::u16string_view text)
{
    // Starts empty, so that the appended bytes are the whole result.
    std::string bytes;
    transcode::appendAnsi(text, bytes);
    return bytes;
}

void appendAnsi(std::u16string_view text, std::string &bytes)
{
    transcode::appendAnsi(text, bytes);
}

std::u16string fromAnsi(std::string_view bytes) { return transcode::fromAnsi(bytes); }

} // namespace conversion
