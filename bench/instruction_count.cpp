// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// One call of one step on one text, between two marker functions, so that an emulator that
// logs the blocks of instructions it runs can count those of the call alone
// (bench/count_instructions.py). The step is an implementation's, finished by the portable
// rules as the library does, or with "simdutf" simdutf's kernel for the same job where this
// program is built with a simdutf source tree (for the code page: its Latin-1 kernel, a
// narrower job). Usage:
//
//     instruction_count STEP SIDE KIND UNITS
//
// STEP is to-utf8, from-utf8, to-code-page or from-code-page; SIDE an implementation's name or
// simdutf; KIND a kind of text of the benchmarks, of UNITS UTF-16 units. As the two routines
// use the steps, UTF-16 to UTF-8 reads the text, the code page's both ways and UTF-8 to UTF-16
// its UTF-8 form: the bytes, or one character for each of them. Prints the input's size in
// bytes and the number of elements written.
#include "bench_texts.h"
#include "conversion/ansi_code_page.h"
#include "conversion/simd/implementation.h"
#include "conversion/utf8_conversion.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifdef UTF8K_WITH_SIMDUTF
#include <simdutf.h>
#endif

namespace {

using conversion::simd::Implementation;
using conversion::simd::Progress;

volatile std::size_t markerSink = 0;

} // namespace

// The markers: the counting starts as the first one is entered and ends as the second one is.
// Not inlined, and with bodies of their own, so that neither is folded into the other.
extern "C" [[gnu::noipa]] void utf8k_count_from(std::size_t size) { markerSink = size; }
extern "C" [[gnu::noipa]] void utf8k_count_to(std::size_t written) { markerSink = written + 1; }

namespace {

struct Input
{
    std::u16string text;
    // Its UTF-8 bytes, and one character of the code page for each.
    std::string bytes;
    std::u16string form;
};

std::size_t ours(std::string_view step, const Implementation &with, const Input &input,
    std::vector<char> &bytes, std::vector<char16_t> &units)
{
    const Implementation &portable = conversion::simd::supported().front();
    const std::u16string &text = input.text;
    const auto *const form = reinterpret_cast<const unsigned char *>(input.bytes.data());
    const std::size_t formSize = input.bytes.size();
    if (step == "to-utf8") {
        const Progress done = with.encodeUtf8(text.data(), text.size(), bytes.data());
        return done.written
            + portable
                  .encodeUtf8(
                      text.data() + done.read, text.size() - done.read, bytes.data() + done.written)
                  .written;
    }
    if (step == "from-utf8") {
        const Progress done = with.decodeUtf8(form, formSize, units.data());
        return done.written
            + portable
                  .decodeUtf8(form + done.read, formSize - done.read, units.data() + done.written)
                  .written;
    }
    if (step == "to-code-page") {
        const std::u16string &characters = input.form;
        const std::size_t done = with.toAnsi(characters.data(), characters.size(), bytes.data());
        portable.toAnsi(characters.data() + done, characters.size() - done, bytes.data() + done);
        return characters.size();
    }
    const std::size_t done = with.fromAnsi(input.bytes.data(), formSize, units.data());
    portable.fromAnsi(input.bytes.data() + done, formSize - done, units.data() + done);
    return formSize;
}

#ifdef UTF8K_WITH_SIMDUTF
std::size_t simdutfStep(const simdutf::implementation &with, std::string_view step,
    const Input &input, const std::u16string &latin1, std::vector<char> &bytes,
    std::vector<char16_t> &units)
{
    if (step == "to-utf8")
        return with.convert_utf16le_to_utf8(input.text.data(), input.text.size(), bytes.data());
    if (step == "from-utf8")
        return with.convert_utf8_to_utf16le(input.bytes.data(), input.bytes.size(), units.data());
    if (step == "to-code-page")
        return with.convert_utf16le_to_latin1(latin1.data(), latin1.size(), bytes.data());
    return with.convert_latin1_to_utf16le(input.bytes.data(), input.bytes.size(), units.data());
}
#endif

int usage()
{
    std::fputs("usage: instruction_count to-utf8|from-utf8|to-code-page|from-code-page SIDE KIND "
               "UNITS\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return usage();
    const std::string_view step = argv[1];
    const std::string_view side = argv[2];
    bench_texts::Kind kind {};
    std::size_t length = 0;
    const std::string_view lengthText = argv[4];
    if (step != "to-utf8" && step != "from-utf8" && step != "to-code-page"
        && step != "from-code-page")
        return usage();
    if (!bench_texts::kindOf(argv[3], kind)
        || std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length).ec
            != std::errc {})
        return usage();

    Input input;
    input.text = bench_texts::makeText(kind, length);
    input.form = conversion::UTF8_Encode(input.text);
    input.bytes = conversion::toAnsi(input.form);
    std::vector<char> bytes(3 * input.text.size() + 64);
    std::vector<char16_t> units(input.bytes.size() + 64);
    const std::size_t inputSize = step == "to-utf8" ? 2 * input.text.size()
        : step == "to-code-page"                    ? 2 * input.form.size()
                                                    : input.bytes.size();

    std::size_t written = 0;
    if (side == "simdutf") {
#ifdef UTF8K_WITH_SIMDUTF
        // simdutf's code page is Latin-1: it gets the form's units cut to their low bytes.
        std::u16string latin1 = input.form;
        for (char16_t &unit : latin1)
            unit &= 0xFF;
        // The kernel is chosen before the count starts, as the library's is.
        const simdutf::implementation &kernel = *simdutf::get_active_implementation();
        std::fprintf(
            stderr, "simdutf %s, kernel %s\n", SIMDUTF_VERSION, std::string(kernel.name()).c_str());
        utf8k_count_from(inputSize);
        written = simdutfStep(kernel, step, input, latin1, bytes, units);
        utf8k_count_to(written);
#else
        std::fputs("built without simdutf\n", stderr);
        return 2;
#endif
    } else {
        const Implementation *with = nullptr;
        for (const Implementation &implementation : conversion::simd::supported()) {
            if (implementation.name == side)
                with = &implementation;
        }
        if (with == nullptr) {
            std::fprintf(stderr, "no implementation %s here\n", argv[2]);
            return 2;
        }
        utf8k_count_from(inputSize);
        written = ours(step, *with, input, bytes, units);
        utf8k_count_to(written);
    }
    std::printf("%zu %zu\n", inputSize, written);
    return 0;
}
