// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "bench_texts.h"

#include "conversion/utf8_conversion.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <unicode/ustring.h>
#include <vector>

namespace bench_texts {

namespace {

    // Words of German prose: about 2.5 % of its characters are umlauts or sharp s.
    constexpr std::u16string_view germanWords[] = { u"die", u"der", u"und", u"in", u"den", u"von",
        u"zu", u"das", u"mit", u"sich", u"des", u"auf", u"f\u00FCr", u"ist", u"im", u"dem",
        u"nicht", u"ein", u"eine", u"als", u"auch", u"es", u"an", u"werden", u"aus", u"er", u"hat",
        u"da\u00DF", u"sie", u"nach", u"wird", u"bei", u"einer", u"um", u"am", u"sind", u"noch",
        u"wie", u"einem", u"\u00FCber", u"einen", u"so", u"zum", u"war", u"haben", u"nur", u"oder",
        u"aber", u"vor", u"zur", u"bis", u"mehr", u"durch", u"man", u"sein", u"wurde", u"sei",
        u"Stra\u00DFe", u"Br\u00FCcke", u"M\u00E4dchen", u"gro\u00DFen", u"Flusses",
        u"w\u00E4hrend", u"M\u00E4nner", u"Schatten", u"B\u00E4ume", u"sitzen", u"erz\u00E4hlen",
        u"Zeiten", u"Stadt", u"Jahre", u"Wasser", u"Sommer", u"Abend", u"Fenster", u"Garten",
        u"Freunde", u"lange", u"immer", u"wieder", u"Weg", u"Haus", u"K\u00F6nig",
        u"\u00D6sterreich", u"sch\u00F6n", u"Gr\u00FC\u00DFe", u"Himmel", u"Morgen", u"Arbeit",
        u"Zeitung", u"Leute", u"Sprache", u"Geschichte", u"Schule", u"Kinder", u"Mutter", u"Vater",
        u"gehen", u"kommen", u"sehen", u"sagen", u"machen", u"Berg", u"Wald", u"Feld", u"Licht",
        u"Nacht", u"Winter", u"hier", u"dort", u"heute", u"gestern", u"Bahnhof", u"Zug", u"Reise",
        u"Land", u"Welt", u"Menschen" };

    // Every entry is plain ASCII, so each unit is one byte in UTF-8 and the form of such a text is
    // exactly as long as the text.
    constexpr std::u16string_view asciiWords[] = { u"the", u"of", u"and", u"to", u"in", u"is",
        u"that", u"for", u"it", u"as", u"was", u"with", u"be", u"by", u"on", u"not", u"he", u"this",
        u"are", u"or", u"his", u"from", u"at", u"which", u"but", u"have", u"an", u"had", u"they",
        u"you", u"were", u"their", u"one", u"all", u"we", u"can", u"river", u"bridge", u"street",
        u"morning", u"window", u"garden", u"station", u"(42)", u"2026-12-22", u"e-mail:",
        u"x = y + 1;", u"\"quoted\"", u"end." };

    // Cyrillic letters take two bytes in UTF-8, digits and punctuation one: the entry of four
    // letters and a comma is 5 units and 9 bytes.
    constexpr std::u16string_view cyrillicWords[] = { u"\u0438", u"\u0432", u"\u043D\u0435",
        u"\u043D\u0430", u"\u0447\u0442\u043E", u"\u043E\u043D", u"\u043A\u0430\u043A",
        u"\u044D\u0442\u043E", u"\u043C\u044B", u"\u043E\u043D\u0438",
        u"\u0433\u043E\u0440\u043E\u0434", u"\u0432\u0440\u0435\u043C\u044F",
        u"\u0434\u0435\u043B\u043E", u"\u0436\u0438\u0437\u043D\u044C", u"\u0434\u0435\u043D\u044C",
        u"\u0440\u0443\u043A\u0430", u"\u0440\u0430\u0431\u043E\u0442\u0430",
        u"\u0441\u043B\u043E\u0432\u043E", u"\u043C\u0435\u0441\u0442\u043E",
        u"\u0432\u043E\u043F\u0440\u043E\u0441", u"\u0434\u043E\u0440\u043E\u0433\u0430",
        u"\u0440\u0435\u043A\u0430,", u"\u041C\u043E\u0441\u043A\u0432\u0430.",
        u"\u0441\u0442\u0440\u0430\u043D\u0430", u"\u0447\u0435\u043B\u043E\u0432\u0435\u043A",
        u"\u0434\u043E\u043C", u"\u0433\u043E\u0432\u043E\u0440\u0438\u0442\u044C",
        u"\u0437\u043D\u0430\u0442\u044C", u"\u0445\u043E\u0440\u043E\u0448\u043E", u"2026" };

    // Runs of ideographs and kana with full-width punctuation, without spaces.
    constexpr std::u16string_view cjkWords[] = { u"\u4E2D\u6587", u"\u65E5\u672C\u8A9E",
        u"\u6F22\u5B57", u"\u6587\u5B57\u5217", u"\u5909\u63DB", u"\u6771\u4EAC",
        u"\u5317\u4EAC\u5E02", u"\u5927\u5B66", u"\u5B66\u751F", u"\u65B0\u805E",
        u"\u3072\u3089\u304C\u306A", u"\u30AB\u30BF\u30AB\u30CA", u"\u306E", u"\u306F", u"\u3092",
        u"\u3067\u3059", u"\u3002", u"\u3001", u"\uFF0C", u"\u4EBA", u"\u6C34", u"\u5C71\u5DDD",
        u"\u82B1\u706B", u"\u6642\u9593", u"\u4E16\u754C", u"\uD55C\uAD6D\uC5B4", u"\uC11C\uC6B8",
        u"\u7535\u8111", u"\u624B\u673A" };

    // German words and emoji, many of them sequences joined by U+200D.
    constexpr std::u16string_view emojiWords[] = { u"und", u"die", u"Gr\u00FC\u00DFe",
        u"sch\u00F6n", u"Familie", u"Party", u"heute", u"Abend", u"f\u00FCr", u"euch",
        u"\U0001F600", u"\U0001F44D\U0001F3FD", u"\u2764\uFE0F",
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
        u"\U0001F3F3\uFE0F\u200D\U0001F308", u"\U0001F469\U0001F3FD\u200D\U0001F4BB",
        u"\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1", u"\U0001F389", u"\U0001F1E9\U0001F1EA",
        u"\U0001F44B", u"Kuchen", u"M\u00FCnchen" };

    // N is deduced from the array, so lists of different lengths come out as one type. Only the
    // views are copied; the characters stay in the string literals, which live as long as the
    // program.
    template <std::size_t N>
    std::vector<std::u16string_view> listOf(const std::u16string_view (&words)[N])
    {
        return { std::begin(words), std::end(words) };
    }

    // makeText takes a remainder by the size of this list, so a new Kind needs a non-empty list
    // here, besides its name in nameOf and its place in allKinds.
    std::vector<std::u16string_view> wordsOf(Kind kind)
    {
        switch (kind) {
        case Kind::German:
            return listOf(germanWords);
        case Kind::Ascii:
            return listOf(asciiWords);
        case Kind::Cyrillic:
            return listOf(cyrillicWords);
        case Kind::Cjk:
            return listOf(cjkWords);
        case Kind::EmojiMix:
            return listOf(emojiWords);
        }
        return {};
    }

    // Throws only for real errors. ICU's warnings pass, among them the one for output that fills
    // its buffer exactly and leaves no room for a terminating zero, which encode and decode
    // regularly cause.
    void check(UErrorCode status)
    {
        if (U_FAILURE(status))
            throw std::runtime_error(u_errorName(status));
    }

    // ICU takes lengths as signed 32-bit numbers, so a length must not exceed 2,147,483,647. In
    // encode this applies to three times the text's units.
    std::int32_t icuLength(std::size_t length) { return static_cast<std::int32_t>(length); }

} // namespace

std::string_view nameOf(Kind kind)
{
    switch (kind) {
    case Kind::German:
        return "german";
    case Kind::Ascii:
        return "ascii";
    case Kind::Cyrillic:
        return "cyrillic";
    case Kind::Cjk:
        return "cjk";
    case Kind::EmojiMix:
        return "emoji-mix";
    }
    return "";
}

// Searches through nameOf, so names are spelled in one place only. The match is exact, case
// included, and kind keeps its value when nothing matches.
bool kindOf(std::string_view name, Kind &kind)
{
    for (const Kind candidate : allKinds) {
        if (nameOf(candidate) == name) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

// Picks and the stopping point depend only on kind and units, not on asForm, so two calls that
// differ in asForm yield a text and its own form. Joining the words' forms gives the form of the
// whole because UTF-8 encodes each character by itself and no word ends inside a surrogate pair.
std::u16string makeText(Kind kind, std::size_t units, bool asForm)
{
    const std::vector<std::u16string_view> words = wordsOf(kind);
    std::vector<std::u16string> forms;
    for (const std::u16string_view word : words)
        forms.push_back(
            asForm ? conversion::UTF8_Encode(std::u16string(word)) : std::u16string(word));
    const std::u16string_view separator = kind == Kind::Cjk ? u"" : u" ";

    // The standard fixes this generator's output for a given seed, so the plain remainder below
    // picks the same words with every standard library; the result of a distribution class would
    // depend on the library.
    std::mt19937 random(2026);
    std::u16string text;
    // Only a first guess for the form, not a bound: ideographs take three bytes for one unit, and
    // the string then grows as needed.
    text.reserve(asForm ? units + units / 2 : units);
    // Counts units of the plain text even while the form is being built, where text.size() runs
    // ahead of it.
    std::size_t length = 0;
    while (true) {
        const std::size_t pick = random() % words.size();
        // The first word that does not fit ends the loop, even if a shorter one would. With 8
        // units, "die" and its space take 4, "nicht" would need 6 more, so 4 spaces of padding
        // follow. Length thus never passes units, and the subtraction below cannot wrap.
        if (length + words[pick].size() + separator.size() > units)
            break;
        text += forms[pick];
        text += separator;
        length += words[pick].size() + separator.size();
    }
    text.append(units - length, u' ');
    return text;
}

IcuPipeline::IcuPipeline()
{
    UErrorCode status = U_ZERO_ERROR;
    m_converter = ucnv_open("windows-1252", &status);
    check(status);
    // The 1 is the length of the substitute in bytes. Without this call the converter would write
    // its own default substitute, and encoded or decoded results would differ for characters
    // outside the code page.
    ucnv_setSubstChars(m_converter, "?", 1, &status);
    check(status);
}

// Copying is deleted, so one object owns the converter and it is closed once.
IcuPipeline::~IcuPipeline() { ucnv_close(m_converter); }

// Fills a Text of at most most units by fill(data, most), which returns the units it wrote:
// with C++23 straight into the Text, as the library writes its results, without it into a
// Text zero-filled first.
template <typename Fill>
std::u16string filled(std::size_t most, Fill fill)
{
    std::u16string text;
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The value fill returns becomes the size, so it must not exceed most, and fill must not throw
    // here. The callers therefore record errors in a status and check it afterwards.
    text.resize_and_overwrite(most, fill);
#else
    text.resize(most);
    text.resize(fill(text.data(), most));
#endif
    return text;
}

// Turns the text into UTF-8 bytes, then reads each byte as one windows-1252 character: U+00FC
// becomes the bytes C3 BC and so the two units U+00C3 U+00BC.
std::u16string IcuPipeline::encode(std::u16string_view text)
{
    // The UTF-8 bytes in a scratch that nothing fills first.
    const auto bytes = std::make_unique_for_overwrite<char[]>(3 * text.size());
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Three bytes a unit is always enough: a single unit needs at most three, a surrogate pair
    // four for its two. An unpaired surrogate becomes U+FFFD, which is three bytes as well.
    u_strToUTF8WithSub(bytes.get(), icuLength(3 * text.size()), &written, text.data(),
        icuLength(text.size()), 0xFFFD, nullptr, &status);
    check(status);
    std::u16string form =
        filled(static_cast<std::size_t>(written), [&](char16_t *data, std::size_t most) {
            return static_cast<std::size_t>(
                ucnv_toUChars(m_converter, data, icuLength(most), bytes.get(), written, &status));
        });
    check(status);
    return form;
}

// Undoes encode in reverse order. The code page has one byte for a character, so form.size() bytes
// are enough for the scratch.
std::u16string IcuPipeline::decode(std::u16string_view form)
{
    const auto bytes = std::make_unique_for_overwrite<char[]>(form.size());
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = ucnv_fromUChars(m_converter, bytes.get(), icuLength(form.size()),
        form.data(), icuLength(form.size()), &status);
    check(status);
    // UTF-8 never has fewer bytes than UTF-16 has units, since one to three bytes give one unit
    // and four give two. The byte count is therefore a sufficient size, and the returned count
    // cuts off the rest: C3 BC reserves two units and keeps one.
    std::u16string text =
        filled(static_cast<std::size_t>(length), [&](char16_t *data, std::size_t most) {
            std::int32_t written = 0;
            u_strFromUTF8WithSub(
                data, icuLength(most), &written, bytes.get(), length, 0xFFFD, nullptr, &status);
            return static_cast<std::size_t>(written);
        });
    check(status);
    return text;
}

} // namespace bench_texts
