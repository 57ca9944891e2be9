// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Throughput of each step of each implementation that this processor runs, on its own: the
// step writes into a buffer that is already mapped, and the portable rules finish what it
// leaves, as the library does. Every benchmark counts the UTF-16 bytes of the plain text, so
// that the rates of one step, text and size compare directly. At the end a table gives each
// implementation's rate against the one below it in the table; a tier slower than the one
// below is marked. A step that an implementation takes over from the tier below is the same code
// and is marked so; the JSON output names those, and the implementation the library chooses,
// in its context.
//
// Run over the same text again and again, a step's branches are learnt by the processor's
// branch predictor, which a conversion of a new text does not find: the size "fresh" takes 1 MiB
// pieces of 8 MiB of text in turn, more than the predictor learns.
#include "bench_runs.h"
#include "bench_texts.h"
#include "conversion/ansi_code_page.h"
#include "conversion/simd/implementation.h"
#include "conversion/utf8_conversion.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using bench_texts::Kind;
using conversion::simd::Implementation;
using conversion::simd::Progress;

constexpr Kind kinds[] = { Kind::German, Kind::Ascii, Kind::Cyrillic, Kind::Cjk };

// The size of one run's text in UTF-16 bytes, and the number of different such texts taken in
// turn.
struct Size
{
    std::size_t bytes;
    std::size_t pieces;
    const char *name;
};

constexpr Size sizes[] = { { 64 << 10, 1, "65536" }, { 1 << 20, 1, "1048576" },
    { 1 << 20, 8, "fresh" } };

const Implementation &portable() { return conversion::simd::supported().front(); }

using bench_runs::finish;

// The pieces of a text, taken in turn.
template <typename Char>
class Pieces
{
public:
    Pieces(std::basic_string<Char> text, std::size_t count)
        : m_text(std::move(text))
        , m_length(m_text.size() / count)
        , m_count(count)
    {
    }

    std::size_t length() const { return m_length; }
    const Char *next() { return m_text.data() + (m_next++ % m_count) * m_length; }

private:
    std::basic_string<Char> m_text;
    std::size_t m_length;
    std::size_t m_count;
    std::size_t m_next = 0;
};

void encode(benchmark::State &state, const Implementation *with, Kind kind, Size size)
{
    Pieces<char16_t> pieces(bench_texts::makeText(kind, size.pieces * size.bytes / 2), size.pieces);
    const std::size_t length = pieces.length();
    std::string out(3 * length, '\0');
    for (auto _ : state) {
        const char16_t *const text = pieces.next();
        const Progress done = with->encodeUtf8(text, length, out.data());
        portable().encodeUtf8(text + done.read, length - done.read, out.data() + done.written);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, size.bytes);
}

// The UTF-8 bytes of the pieces of a text, and where each piece's bytes start, cut between
// characters.
class Utf8Pieces
{
public:
    Utf8Pieces(Kind kind, Size size)
    {
        const std::size_t length = size.bytes / 2;
        const std::u16string text = bench_texts::makeText(kind, size.pieces * length);
        for (std::size_t piece = 0; piece < size.pieces; ++piece) {
            m_starts.push_back(m_bytes.size());
            m_bytes +=
                conversion::toAnsi(conversion::UTF8_Encode(text.substr(piece * length, length)));
        }
        m_starts.push_back(m_bytes.size());
    }

    std::size_t longest() const
    {
        std::size_t most = 0;
        for (std::size_t piece = 0; piece + 1 < m_starts.size(); ++piece)
            most = std::max(most, m_starts[piece + 1] - m_starts[piece]);
        return most;
    }

    std::string_view next()
    {
        const std::size_t piece = m_next++ % (m_starts.size() - 1);
        return std::string_view(m_bytes).substr(
            m_starts[piece], m_starts[piece + 1] - m_starts[piece]);
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_starts;
    std::size_t m_next = 0;
};

void decode(benchmark::State &state, const Implementation *with, Kind kind, Size size)
{
    Utf8Pieces pieces(kind, size);
    std::u16string out(pieces.longest(), u'\0');
    for (auto _ : state) {
        const std::string_view form = pieces.next();
        const auto *const input = reinterpret_cast<const unsigned char *>(form.data());
        const Progress done = with->decodeUtf8(input, form.size(), out.data());
        portable().decodeUtf8(
            input + done.read, form.size() - done.read, out.data() + done.written);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, size.bytes);
}

void toAnsi(benchmark::State &state, const Implementation *with, Kind kind, Size size)
{
    // The text's UTF-8 form, each byte as its character of the code page, as Decode gets it.
    Pieces<char16_t> pieces(
        bench_texts::makeText(kind, size.pieces * size.bytes / 2, true), size.pieces);
    const std::size_t length = pieces.length();
    std::string out(length, '\0');
    for (auto _ : state) {
        const char16_t *const text = pieces.next();
        const std::size_t done = with->toAnsi(text, length, out.data());
        portable().toAnsi(text + done, length - done, out.data() + done);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, size.bytes);
}

void fromAnsi(benchmark::State &state, const Implementation *with, Kind kind, Size size)
{
    // The bytes of the text's UTF-8 form, as the encoder hands them to the code page.
    Utf8Pieces pieces(kind, size);
    std::u16string out(pieces.longest(), u'\0');
    for (auto _ : state) {
        const std::string_view form = pieces.next();
        const std::size_t done = with->fromAnsi(form.data(), form.size(), out.data());
        portable().fromAnsi(form.data() + done, form.size() - done, out.data() + done);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, size.bytes);
}

// Whether two implementations run the very same code for a step.
bool sameCode(std::string_view step, const Implementation &one, const Implementation &other)
{
    if (step == "encode-utf8")
        return one.encodeUtf8 == other.encodeUtf8;
    if (step == "decode-utf8")
        return one.decodeUtf8 == other.decodeUtf8;
    if (step == "to-ansi")
        return one.toAnsi == other.toAnsi;
    return one.fromAnsi == other.fromAnsi;
}

using Step = void (*)(benchmark::State &, const Implementation *, Kind, Size);
constexpr std::pair<const char *, Step> steps[] = {
    { "encode-utf8", encode },
    { "decode-utf8", decode },
    { "to-ansi", toAnsi },
    { "from-ansi", fromAnsi },
};

// The console's report, and at the end each rate against the implementation below it.
class TierReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                m_rates[run.run_name.function_name] = rate->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %-9s %-9s %8s  %s\n", "step", "text", "size", "GB/s",
            "against the tier below");
        for (const auto &[step, routine] : steps) {
            for (const Kind kind : kinds) {
                for (const Size &size : sizes) {
                    double below = 0;
                    const Implementation *belowOne = nullptr;
                    for (const Implementation &with : conversion::simd::supported()) {
                        const auto found = m_rates.find(nameOf(step, with, kind, size));
                        if (found == m_rates.end())
                            continue;
                        const double rate = found->second;
                        std::string comparison;
                        if (below > 0) {
                            const bool same = sameCode(step, with, *belowOne);
                            comparison = std::to_string(rate / below).substr(0, 4) + "x "
                                + std::string(belowOne->name)
                                + (same                ? "  (the same code)"
                                        : rate < below ? "  <- slower than the tier below"
                                                       : "");
                        }
                        std::printf("%-12s %-9s %-9s %8.2f  %-8s %s\n", step,
                            std::string(bench_texts::nameOf(kind)).c_str(), size.name, rate / 1e9,
                            std::string(with.name).c_str(), comparison.c_str());
                        below = rate;
                        belowOne = &with;
                    }
                }
            }
        }
    }

    static std::string nameOf(const char *step, const Implementation &with, Kind kind, Size size)
    {
        return std::string(step) + "/" + std::string(with.name) + "/"
            + std::string(bench_texts::nameOf(kind)) + "/" + size.name;
    }

private:
    std::map<std::string, double> m_rates;
};

void registerAll()
{
    const auto implementations = conversion::simd::supported();
    benchmark::AddCustomContext("chosen", std::string(conversion::simd::chosen().name));
    for (const auto &[step, routine] : steps) {
        for (std::size_t tier = 1; tier < implementations.size(); ++tier) {
            if (sameCode(step, implementations[tier], implementations[tier - 1])) {
                benchmark::AddCustomContext(std::string("same-code/") + step + "/"
                        + std::string(implementations[tier].name),
                    std::string(implementations[tier - 1].name));
            }
        }
    }
    for (const auto &[step, routine] : steps) {
        for (const Kind kind : kinds) {
            for (const Size &size : sizes) {
                for (const Implementation &with : conversion::simd::supported()) {
                    benchmark::RegisterBenchmark(
                        TierReporter::nameOf(step, with, kind, size).c_str(), routine, &with, kind,
                        size)
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TierReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
