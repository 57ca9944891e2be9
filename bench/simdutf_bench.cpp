// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The library beside simdutf's AVX2 kernels ("haswell"), side by side in one process: the
// step from UTF-16 to UTF-8 alone, into a buffer that is already mapped, and the whole of
// UTF8_Encode and UTF8_Decode beside a pipeline of simdutf and a Windows-1252 table that does
// the same job. Built only when a simdutf source tree is given (UTF8K_SIMDUTF_SOURCE). Every
// benchmark counts the UTF-16 bytes of the plain text as processed.
//
// The same text converted again and again lets the processor's branch predictor learn the
// branches of a step, which a conversion of a new text does not find: the size "fresh" of the
// step takes 1 MiB pieces of 8 MiB of text in turn, as implementation_bench does.
#include "bench_texts.h"
#include "conversion/ansi_code_page.h"
#include "conversion/transcode/transcode.h"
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

// The library's step from UTF-16 to UTF-8: replaces bytes with the UTF-8 encoding of text.
void ourUtf8(std::u16string_view text, std::string &bytes)
{
    bytes.clear();
    conversion::transcode::appendUtf8(text, bytes);
}

const simdutf::implementation *haswell()
{
    static const simdutf::implementation *const chosen = [] {
        const simdutf::implementation *found = simdutf::get_available_implementations()["haswell"];
        return found != nullptr && found->supported_by_runtime_system() ? found : nullptr;
    }();
    return chosen;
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
std::u16string simdutfEncode(std::u16string text)
{
    const std::string bytes = filled<char>(3 * text.size(), [&](char *data) {
        return haswell()->convert_utf16le_to_utf8(text.data(), text.size(), data);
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
        return haswell()->convert_utf8_to_utf16le(bytes.data(), bytes.size(), data);
    });
}

// Inputs are moved into the routines: copies are made ahead and remade with the clock stopped.
class InputPool
{
public:
    explicit InputPool(std::u16string input)
        : m_input(std::move(input))
        , m_copies(std::max<std::size_t>(1, (16u << 20) / (2 * m_input.size() + 1)), m_input)
    {
    }

    std::u16string take(benchmark::State &state)
    {
        if (m_next == m_copies.size()) {
            state.PauseTiming();
            for (std::u16string &copy : m_copies)
                copy = m_input;
            m_next = 0;
            state.ResumeTiming();
        }
        return std::move(m_copies[m_next++]);
    }

private:
    std::u16string m_input;
    std::vector<std::u16string> m_copies;
    std::size_t m_next = 0;
};

void finish(benchmark::State &state, std::size_t bytes)
{
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The size of one step's text in UTF-16 bytes, the number of different such texts taken in
// turn, and the name of the size.
struct StepSize
{
    std::size_t bytes;
    std::size_t pieces;
    std::string name;
};

// The pieces of a text, taken in turn.
class Pieces
{
public:
    Pieces(Kind kind, const StepSize &size)
        : m_text(bench_texts::makeText(kind, size.pieces * size.bytes / 2))
        , m_length(m_text.size() / size.pieces)
        , m_count(size.pieces)
    {
    }

    std::u16string_view piece(std::size_t index) const
    {
        return std::u16string_view(m_text).substr(index * m_length, m_length);
    }
    std::size_t count() const { return m_count; }
    std::u16string_view next() { return piece(m_next++ % m_count); }

private:
    std::u16string m_text;
    std::size_t m_length;
    std::size_t m_count;
    std::size_t m_next = 0;
};

void stepOurs(benchmark::State &state, Kind kind, const StepSize &size)
{
    Pieces pieces(kind, size);
    std::string out;
    for (auto _ : state) {
        ourUtf8(pieces.next(), out);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, size.bytes);
}

void stepSimdutf(benchmark::State &state, Kind kind, const StepSize &size)
{
    Pieces pieces(kind, size);
    std::string out(3 * size.bytes / 2, '\0');
    std::string ours;
    for (std::size_t index = 0; index < pieces.count(); ++index) {
        const std::u16string_view text = pieces.piece(index);
        ourUtf8(text, ours);
        if (haswell()->convert_utf16le_to_utf8(text.data(), text.size(), out.data()) != ours.size()
            || out.compare(0, ours.size(), ours) != 0)
            return state.SkipWithError("differs from the library");
    }
    for (auto _ : state) {
        const std::u16string_view text = pieces.next();
        benchmark::DoNotOptimize(
            haswell()->convert_utf16le_to_utf8(text.data(), text.size(), out.data()));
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
    using Step = void (*)(benchmark::State &, Kind, const StepSize &);
    const std::pair<const char *, Step> steps[] = {
        { "step/ours", stepOurs },
        { "step/simdutf", stepSimdutf },
    };
    using Routine = void (*)(benchmark::State &, Kind, std::size_t);
    const std::pair<const char *, Routine> routines[] = {
        { "encode/ours", whole<conversion::UTF8_Encode, false> },
        { "encode/simdutf", whole<simdutfEncode, false> },
        { "decode/ours", whole<conversion::UTF8_Decode, true> },
        { "decode/simdutf", whole<simdutfDecode, true> },
    };
    const StepSize stepSizes[] = { { 64 << 10, 1, "65536" }, { 1 << 20, 1, "1048576" },
        { 1 << 20, 8, "fresh" } };
    for (const Kind kind : { Kind::German, Kind::Ascii, Kind::Cyrillic, Kind::Cjk }) {
        const std::string kindName(bench_texts::nameOf(kind));
        for (const StepSize &size : stepSizes) {
            for (const auto &[name, step] : steps) {
                const std::string title = std::string(name) + "/" + kindName + "/" + size.name;
                benchmark::RegisterBenchmark(title.c_str(), step, kind, size)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
        for (const std::size_t size : { std::size_t { 64 } << 10, std::size_t { 1 } << 20 }) {
            for (const auto &[name, routine] : routines) {
                const std::string title =
                    std::string(name) + "/" + kindName + "/" + std::to_string(size);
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
