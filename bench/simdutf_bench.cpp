// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The library beside simdutf's AVX2 kernel ("haswell") and its AVX-512 kernel ("icelake"),
// side by side in one process: each step alone, into a buffer that is already mapped, and the
// whole of UTF8_Encode and UTF8_Decode beside a pipeline of simdutf and a Windows-1252 table
// that does the same job. Built only when a simdutf source tree is given
// (UTF8K_SIMDUTF_SOURCE). Every benchmark counts the UTF-16 bytes of the plain text as
// processed.
//
// The steps: UTF-16 to UTF-8 on the text and back on its UTF-8 bytes; the code page's steps,
// UTF-16 to bytes on the text's UTF-8 form and bytes to UTF-16 on the text's UTF-8 bytes (as
// the library runs them: the form's characters become bytes, and the UTF-8 bytes become the
// form's characters). simdutf has no Windows-1252; beside the code page's steps stand its
// Latin-1 steps, the code page without the characters of 0x80..0x9F, on the same bytes, and for
// the way to bytes on the form with each unit cut to its low byte, as many units as Latin-1
// takes.
//
// The same text converted again and again lets the processor's branch predictor learn the
// branches of a step, which a conversion of a new text does not find: the size "fresh" of the
// steps takes 1 MiB pieces of 8 MiB of text in turn, as implementation_bench does.
#include "bench_runs.h"
#include "bench_texts.h"
#include "conversion/ansi_code_page.h"
#include "conversion/simd/implementation.h"
#include "conversion/utf8_conversion.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <simdutf.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using bench_texts::Kind;
using conversion::simd::Implementation;
using conversion::simd::Progress;

const Implementation &ours() { return conversion::simd::chosen(); }
const Implementation &portable() { return conversion::simd::supported().front(); }

// simdutf's kernel of that name where this processor runs it, else null.
const simdutf::implementation *kernel(const char *name)
{
    const simdutf::implementation *found = simdutf::get_available_implementations()[name];
    return found != nullptr && found->supported_by_runtime_system() ? found : nullptr;
}

const simdutf::implementation *haswell()
{
    static const simdutf::implementation *const found = kernel("haswell");
    return found;
}

const simdutf::implementation *icelake()
{
    static const simdutf::implementation *const found = kernel("icelake");
    return found;
}

// Windows-1252 both ways: one character for each byte, and one byte for each UTF-16 unit
// ('?' for a unit that the code page lacks).
struct Windows1252
{
    std::array<char16_t, 256> toChar {};
    std::vector<unsigned char> toByte = std::vector<unsigned char>(65536, '?');

    Windows1252()
    {
        std::string all(256, '\0');
        for (std::size_t byte = 0; byte < 256; ++byte)
            all[byte] = static_cast<char>(byte);
        const std::u16string chars = conversion::fromAnsi(all);
        for (std::size_t byte = 0; byte < 256; ++byte) {
            toChar[byte] = chars[byte];
            toByte[chars[byte]] = static_cast<unsigned char>(byte);
        }
    }
};

const Windows1252 &windows1252()
{
    static const Windows1252 table;
    return table;
}

template <typename Char, typename Fill>
std::basic_string<Char> filled(std::size_t most, Fill fill)
{
    std::basic_string<Char> out;
#if defined(__cpp_lib_string_resize_and_overwrite)
    out.resize_and_overwrite(most, [&](Char *data, std::size_t) { return fill(data); });
#else
    out.resize(most);
    out.resize(fill(out.data()));
#endif
    return out;
}

// The job of UTF8_Encode: UTF-8 by simdutf, each byte to its character by the table.
template <const simdutf::implementation *(*with)()>
std::u16string simdutfEncode(std::u16string text)
{
    const std::string bytes = filled<char>(3 * text.size(), [&](char *data) {
        return with()->convert_utf16le_to_utf8(text.data(), text.size(), data);
    });
    text = std::u16string();
    const auto &table = windows1252().toChar;
    return filled<char16_t>(bytes.size(), [&](char16_t *data) {
        for (std::size_t index = 0; index < bytes.size(); ++index)
            data[index] = table[static_cast<unsigned char>(bytes[index])];
        return bytes.size();
    });
}

// The job of UTF8_Decode: each character to its byte by the table, the bytes read as UTF-8 by
// simdutf.
template <const simdutf::implementation *(*with)()>
std::u16string simdutfDecode(std::u16string form)
{
    const auto &table = windows1252().toByte;
    const std::string bytes = filled<char>(form.size(), [&](char *data) {
        for (std::size_t index = 0; index < form.size(); ++index)
            data[index] = static_cast<char>(table[form[index]]);
        return form.size();
    });
    form = std::u16string();
    return filled<char16_t>(bytes.size(), [&](char16_t *data) {
        return with()->convert_utf8_to_utf16le(bytes.data(), bytes.size(), data);
    });
}

using bench_runs::finish;
using bench_runs::InputPool;

// The size of one step's text in UTF-16 bytes, the number of different such texts taken in
// turn, and the name of the size.
struct StepSize
{
    std::size_t bytes;
    std::size_t pieces;
    std::string name;
};

// The pieces of a text, each with its UTF-8 bytes and its units cut to their low bytes, taken
// in turn.
class Pieces
{
public:
    Pieces(Kind kind, const StepSize &size)
    {
        const std::size_t length = size.bytes / 2;
        const std::u16string text = bench_texts::makeText(kind, size.pieces * length);
        // Each piece ends between characters: a piece cut between the two units of a
        // surrogate pair would be ill-formed UTF-16, which simdutf refuses.
        std::size_t start = 0;
        for (std::size_t piece = 0; piece < size.pieces; ++piece) {
            std::size_t end = std::min(text.size(), start + length);
            if (end < text.size() && (text[end - 1] & 0xFC00u) == 0xD800u)
                --end;
            m_texts.push_back(text.substr(start, end - start));
            start = end;
            m_forms.push_back(conversion::UTF8_Encode(m_texts.back()));
            m_bytes.push_back(conversion::toAnsi(m_forms.back()));
            std::u16string latin1 = m_forms.back();
            for (char16_t &unit : latin1)
                unit &= 0xFF;
            m_latin1.push_back(std::move(latin1));
        }
    }

    std::size_t count() const { return m_texts.size(); }
    const std::u16string &text(std::size_t index) const { return m_texts[index]; }
    // The text's UTF-8 form, each byte as its character of the code page, as Decode gets it.
    const std::u16string &form(std::size_t index) const { return m_forms[index]; }
    const std::string &bytes(std::size_t index) const { return m_bytes[index]; }
    const std::u16string &latin1(std::size_t index) const { return m_latin1[index]; }
    std::size_t next() { return m_next++ % m_texts.size(); }

private:
    std::vector<std::u16string> m_texts;
    std::vector<std::u16string> m_forms;
    std::vector<std::string> m_bytes;
    std::vector<std::u16string> m_latin1;
    std::size_t m_next = 0;
};

// A step of both sides: each writes into units or bytes, which hold enough, and returns the
// number of elements it wrote. The library's step is finished by the portable rules, as the
// library does.
struct Step
{
    const char *name;
    std::size_t (*ours)(const Pieces &, std::size_t, char16_t *units, char *bytes);
    std::size_t (*simdutf)(
        const simdutf::implementation &, const Pieces &, std::size_t, char16_t *units, char *bytes);
    // Whether simdutf's result must be the library's, element for element.
    bool same;
};

const Step steps[] = {
    { "to-utf8",
        [](const Pieces &pieces, std::size_t index, char16_t *, char *bytes) {
            const std::u16string &text = pieces.text(index);
            const Progress done = ours().encodeUtf8(text.data(), text.size(), bytes);
            return done.written
                + portable()
                      .encodeUtf8(
                          text.data() + done.read, text.size() - done.read, bytes + done.written)
                      .written;
        },
        [](const simdutf::implementation &with, const Pieces &pieces, std::size_t index, char16_t *,
            char *bytes) {
            const std::u16string &text = pieces.text(index);
            return with.convert_utf16le_to_utf8(text.data(), text.size(), bytes);
        },
        true },
    { "from-utf8",
        [](const Pieces &pieces, std::size_t index, char16_t *units, char *) {
            const std::string &form = pieces.bytes(index);
            const auto *const input = reinterpret_cast<const unsigned char *>(form.data());
            const Progress done = ours().decodeUtf8(input, form.size(), units);
            return done.written
                + portable()
                      .decodeUtf8(input + done.read, form.size() - done.read, units + done.written)
                      .written;
        },
        [](const simdutf::implementation &with, const Pieces &pieces, std::size_t index,
            char16_t *units, char *) {
            const std::string &bytes = pieces.bytes(index);
            return with.convert_utf8_to_utf16le(bytes.data(), bytes.size(), units);
        },
        true },
    { "to-code-page",
        [](const Pieces &pieces, std::size_t index, char16_t *, char *bytes) {
            const std::u16string &form = pieces.form(index);
            const std::size_t done = ours().toAnsi(form.data(), form.size(), bytes);
            portable().toAnsi(form.data() + done, form.size() - done, bytes + done);
            return form.size();
        },
        [](const simdutf::implementation &with, const Pieces &pieces, std::size_t index, char16_t *,
            char *bytes) {
            const std::u16string &text = pieces.latin1(index);
            return with.convert_utf16le_to_latin1(text.data(), text.size(), bytes);
        },
        false },
    { "from-code-page",
        [](const Pieces &pieces, std::size_t index, char16_t *units, char *) {
            const std::string &bytes = pieces.bytes(index);
            const std::size_t done = ours().fromAnsi(bytes.data(), bytes.size(), units);
            portable().fromAnsi(bytes.data() + done, bytes.size() - done, units + done);
            return bytes.size();
        },
        [](const simdutf::implementation &with, const Pieces &pieces, std::size_t index,
            char16_t *units, char *) {
            const std::string &bytes = pieces.bytes(index);
            return with.convert_latin1_to_utf16le(bytes.data(), bytes.size(), units);
        },
        false },
};

// One step of one side: simdutf's kernel, or with null the library's. Checks first that
// simdutf writes as many elements as the library, and where the step is the same job, the
// very same ones.
void runStep(benchmark::State &state, const Step *step, const simdutf::implementation *with,
    Kind kind, const StepSize &size)
{
    Pieces pieces(kind, size);
    // UTF-8 takes at most three bytes for each of the size / 2 units.
    std::u16string units(2 * size.bytes, u'\0');
    std::string bytes(2 * size.bytes, '\0');
    const auto run = [&](std::size_t index, char16_t *toUnits, char *toBytes) {
        return with == nullptr ? step->ours(pieces, index, toUnits, toBytes)
                               : step->simdutf(*with, pieces, index, toUnits, toBytes);
    };
    if (with != nullptr) {
        std::u16string ourUnits(units.size(), u'\0');
        std::string ourBytes(bytes.size(), '\0');
        for (std::size_t index = 0; index < pieces.count(); ++index) {
            const std::size_t expected =
                step->ours(pieces, index, ourUnits.data(), ourBytes.data());
            const std::size_t written = run(index, units.data(), bytes.data());
            const bool sameElements = units.compare(0, written, ourUnits, 0, written) == 0
                && bytes.compare(0, written, ourBytes, 0, written) == 0;
            if (written != expected || (step->same && !sameElements))
                return state.SkipWithError("differs from the library");
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(pieces.next(), units.data(), bytes.data()));
        benchmark::ClobberMemory();
    }
    finish(state, size.bytes);
}

template <std::u16string (*routine)(std::u16string), bool fromForm>
void whole(benchmark::State &state, Kind kind, std::size_t bytes)
{
    const std::u16string text = bench_texts::makeText(kind, bytes / 2);
    const std::u16string form = bench_texts::makeText(kind, bytes / 2, true);
    if (routine(fromForm ? form : text) != (fromForm ? text : form))
        return state.SkipWithError("differs from the expected result");
    InputPool pool(fromForm ? form : text);
    for (auto _ : state)
        benchmark::DoNotOptimize(routine(pool.take(state)));
    finish(state, bytes);
}

void registerAll()
{
    const std::pair<const char *, const simdutf::implementation *> sides[] = {
        { "ours", nullptr },
        { "haswell", haswell() },
        { "icelake", icelake() },
    };
    using Routine = void (*)(benchmark::State &, Kind, std::size_t);
    std::vector<std::pair<std::string, Routine>> routines = {
        { "encode/ours", whole<conversion::UTF8_Encode, false> },
        { "decode/ours", whole<conversion::UTF8_Decode, true> },
        { "encode/haswell", whole<simdutfEncode<haswell>, false> },
        { "decode/haswell", whole<simdutfDecode<haswell>, true> },
    };
    if (icelake() != nullptr) {
        routines.emplace_back("encode/icelake", whole<simdutfEncode<icelake>, false>);
        routines.emplace_back("decode/icelake", whole<simdutfDecode<icelake>, true>);
    }
    const StepSize stepSizes[] = { { 64 << 10, 1, "65536" }, { 1 << 20, 1, "1048576" },
        { 1 << 20, 8, "fresh" } };
    benchmark::AddCustomContext("chosen", std::string(ours().name));
    for (const Kind kind : bench_texts::allKinds) {
        const std::string kindName(bench_texts::nameOf(kind));
        for (const Step &step : steps) {
            for (const StepSize &size : stepSizes) {
                for (const auto &[side, with] : sides) {
                    if (std::string_view(side) != "ours" && with == nullptr)
                        continue;
                    const std::string title = std::string("step/") + step.name + "/" + side + "/"
                        + kindName + "/" + size.name;
                    benchmark::RegisterBenchmark(title.c_str(), runStep, &step, with, kind, size)
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
        for (const std::size_t size : { std::size_t { 64 } << 10, std::size_t { 1 } << 20 }) {
            for (const auto &[name, routine] : routines) {
                const std::string title = name + "/" + kindName + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(title.c_str(), routine, kind, size)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (haswell() == nullptr) {
        std::fputs("simdutf's haswell implementation does not run on this processor\n", stderr);
        return 1;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
