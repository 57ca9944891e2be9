// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Throughput of each step of each implementation that this processor runs, on its own: the
// step writes into a buffer that is already mapped, and the portable rules finish what it
// leaves, as the library does. Every benchmark counts the UTF-16 bytes of the plain text, so
// that the rates of one step, text and size compare directly. At the end a table gives each
// implementation's rate against the one below it in the table; a tier slower than the one
// below is marked.
#include "bench_texts.h"
#include "conversion/ansi_code_page.h"
#include "conversion/simd/implementation.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bench_texts::Kind;
using conversion::simd::Implementation;
using conversion::simd::Progress;

constexpr Kind kinds[] = { Kind::German, Kind::Ascii, Kind::Cyrillic, Kind::Cjk };
constexpr std::size_t sizes[] = { 64 << 10, 1 << 20 };

const Implementation &portable() { return conversion::simd::supported().front(); }

// The UTF-8 bytes of a text of the kind, from its form.
std::string utf8Of(Kind kind, std::size_t units)
{
    return conversion::toAnsi(bench_texts::makeText(kind, units, true));
}

void finish(benchmark::State &state, std::size_t bytes)
{
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void encode(benchmark::State &state, const Implementation *with, Kind kind, std::size_t bytes)
{
    const std::u16string text = bench_texts::makeText(kind, bytes / 2);
    std::string out(3 * text.size(), '\0');
    for (auto _ : state) {
        const Progress done = with->encodeUtf8(text.data(), text.size(), out.data());
        portable().encodeUtf8(
            text.data() + done.read, text.size() - done.read, out.data() + done.written);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

void decode(benchmark::State &state, const Implementation *with, Kind kind, std::size_t bytes)
{
    const std::string form = utf8Of(kind, bytes / 2);
    const auto *const input = reinterpret_cast<const unsigned char *>(form.data());
    std::u16string out(form.size(), u'\0');
    for (auto _ : state) {
        const Progress done = with->decodeUtf8(input, form.size(), out.data());
        portable().decodeUtf8(
            input + done.read, form.size() - done.read, out.data() + done.written);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

void toAnsi(benchmark::State &state, const Implementation *with, Kind kind, std::size_t bytes)
{
    const std::u16string text = bench_texts::makeText(kind, bytes / 2);
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        const std::size_t done = with->toAnsi(text.data(), text.size(), out.data());
        portable().toAnsi(text.data() + done, text.size() - done, out.data() + done);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

void fromAnsi(benchmark::State &state, const Implementation *with, Kind kind, std::size_t bytes)
{
    // The bytes of the text's UTF-8 form, as the encoder hands them to the code page.
    const std::string form = utf8Of(kind, bytes / 2);
    std::u16string out(form.size(), u'\0');
    for (auto _ : state) {
        const std::size_t done = with->fromAnsi(form.data(), form.size(), out.data());
        portable().fromAnsi(form.data() + done, form.size() - done, out.data() + done);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

using Step = void (*)(benchmark::State &, const Implementation *, Kind, std::size_t);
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
                for (const std::size_t size : sizes) {
                    double below = 0;
                    std::string belowName;
                    for (const Implementation &with : conversion::simd::supported()) {
                        const auto found = m_rates.find(nameOf(step, with, kind, size));
                        if (found == m_rates.end())
                            continue;
                        const double rate = found->second;
                        std::string comparison;
                        if (below > 0) {
                            comparison = std::to_string(rate / below).substr(0, 4) + "x "
                                + belowName
                                + (rate < below ? "  <- slower than the tier below" : "");
                        }
                        std::printf("%-12s %-9s %-9zu %8.2f  %-8s %s\n", step,
                            std::string(bench_texts::nameOf(kind)).c_str(), size, rate / 1e9,
                            std::string(with.name).c_str(), comparison.c_str());
                        below = rate;
                        belowName = std::string(with.name);
                    }
                }
            }
        }
    }

    static std::string nameOf(
        const char *step, const Implementation &with, Kind kind, std::size_t size)
    {
        return std::string(step) + "/" + std::string(with.name) + "/"
            + std::string(bench_texts::nameOf(kind)) + "/" + std::to_string(size);
    }

private:
    std::map<std::string, double> m_rates;
};

void registerAll()
{
    for (const auto &[step, routine] : steps) {
        for (const Kind kind : kinds) {
            for (const std::size_t size : sizes) {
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
