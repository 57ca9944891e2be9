// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unicode/ucnv.h>

namespace bench_texts {

// The kinds of text the benchmarks run on.
enum class Kind { German, Ascii, Cyrillic, Cjk, EmojiMix };

inline constexpr Kind allKinds[] = { Kind::German, Kind::Ascii, Kind::Cyrillic, Kind::Cjk,
    Kind::EmojiMix };

// "german", "ascii", "cyrillic", "cjk", "emoji-mix".
std::string_view nameOf(Kind kind);
// The kind of a name of nameOf; false for any other name.
bool kindOf(std::string_view name, Kind &kind);

// A reproducible text of exactly units UTF-16 units: random words of the kind, padded with
// spaces. With asForm set, the UTF-8 form of that same text instead, built word by word so
// that no text of the full size is ever held beside it.
std::u16string makeText(Kind kind, std::size_t units, bool asForm = false);

// The job of UTF8_Encode and UTF8_Decode done straightforwardly through ICU: UTF-8 by
// u_strToUTF8WithSub and u_strFromUTF8WithSub, bytes to characters and back by the
// "windows-1252" converter with '?' for a character it lacks.
class IcuPipeline
{
public:
    IcuPipeline();
    ~IcuPipeline();
    IcuPipeline(const IcuPipeline &) = delete;
    IcuPipeline &operator=(const IcuPipeline &) = delete;

    std::u16string encode(std::u16string_view text);
    std::u16string decode(std::u16string_view form);

private:
    UConverter *m_converter = nullptr;
};

} // namespace bench_texts
