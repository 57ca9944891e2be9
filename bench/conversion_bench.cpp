// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Throughput of UTF8_Encode and UTF8_Decode beside the same job done through ICU and beside
// memcpy, on five kinds of text and five sizes. Every benchmark counts the UTF-16 bytes of the
// plain text as processed, so that the rates of one kind and size compare directly.
#include "bench_runs.h"
#include "bench_texts.h"
#include "conversion/utf8_conversion.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using bench_texts::IcuPipeline;
using bench_texts::Kind;

constexpr std::size_t sizes[] = { 1 << 10, 64 << 10, 1 << 20, 16 << 20, 64 << 20 };

using bench_runs::finish;
using bench_runs::InputPool;

void encode(benchmark::State &state, Kind kind, std::size_t bytes)
{
    const std::u16string text = bench_texts::makeText(kind, bytes / 2);
    if (conversion::UTF8_Encode(text) != IcuPipeline().encode(text))
        return state.SkipWithError("differs from ICU");
    InputPool pool(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(conversion::UTF8_Encode(pool.take(state)));
    finish(state, bytes);
}

void decode(benchmark::State &state, Kind kind, std::size_t bytes)
{
    const std::u16string text = bench_texts::makeText(kind, bytes / 2);
    const std::u16string form = bench_texts::makeText(kind, bytes / 2, true);
    if (conversion::UTF8_Decode(form) != text || IcuPipeline().decode(form) != text)
        return state.SkipWithError("differs from the text or from ICU");
    InputPool pool(form);
    for (auto _ : state)
        benchmark::DoNotOptimize(conversion::UTF8_Decode(pool.take(state)));
    finish(state, bytes);
}

// The ICU pipeline gets its input the same way and drops it at the end of each run, so that
// both sides pay for the same allocations.
void icuEncode(benchmark::State &state, Kind kind, std::size_t bytes)
{
    IcuPipeline icu;
    InputPool pool(bench_texts::makeText(kind, bytes / 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(icu.encode(pool.take(state)));
    finish(state, bytes);
}

void icuDecode(benchmark::State &state, Kind kind, std::size_t bytes)
{
    IcuPipeline icu;
    InputPool pool(bench_texts::makeText(kind, bytes / 2, true));
    for (auto _ : state)
        benchmark::DoNotOptimize(icu.decode(pool.take(state)));
    finish(state, bytes);
}

// A copy into a fresh buffer, as the routines write theirs.
void copy(benchmark::State &state, std::size_t bytes)
{
    const std::string source(bytes, 'x');
    for (auto _ : state) {
        std::string target(bytes, '\0');
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// How a caller hands its text over, one call at a time.
enum class Handover {
    // A copy made just before each call (with the clock stopped) and moved in, which the call
    // frees, as the window gives the text of a box.
    FreshMovedIn,
    // The caller keeps its text: the call copies it into its parameter.
    Lvalue,
};

// One routine, ours or ICU's, called back to back on its text handed over the given way, with
// the minor page faults of the calls counted (fresh pages a call).
template <bool encoding, bool ours>
void handedOver(benchmark::State &state, Kind kind, std::size_t bytes, Handover handover)
{
    const std::u16string text = bench_texts::makeText(kind, bytes / 2);
    const std::u16string form = bench_texts::makeText(kind, bytes / 2, true);
    const std::u16string &input = encoding ? text : form;
    IcuPipeline icu;
    const auto call = [&](auto &&argument) {
        if constexpr (ours) {
            return encoding ? conversion::UTF8_Encode(std::forward<decltype(argument)>(argument))
                            : conversion::UTF8_Decode(std::forward<decltype(argument)>(argument));
        } else {
            // The pipeline drops its input within the call too, as the routines do.
            const std::u16string taken = std::forward<decltype(argument)>(argument);
            return encoding ? icu.encode(taken) : icu.decode(taken);
        }
    };
    if (call(input) != (encoding ? form : text))
        return state.SkipWithError("differs from the expected result");
    long faults = 0;
    for (auto _ : state) {
        if (handover == Handover::FreshMovedIn) {
            state.PauseTiming();
            std::u16string argument = input;
            const long before = minorFaults();
            state.ResumeTiming();
            benchmark::DoNotOptimize(call(std::move(argument)));
            state.PauseTiming();
            faults += minorFaults() - before;
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            const long before = minorFaults();
            state.ResumeTiming();
            benchmark::DoNotOptimize(call(input));
            state.PauseTiming();
            faults += minorFaults() - before;
            state.ResumeTiming();
        }
    }
    state.counters["fresh_pages"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    finish(state, bytes);
}

void registerAll()
{
    using Routine = void (*)(benchmark::State &, Kind, std::size_t);
    const std::pair<const char *, Routine> routines[] = {
        { "encode", encode },
        { "icu-encode", icuEncode },
        { "decode", decode },
        { "icu-decode", icuDecode },
    };
    for (const std::size_t size : sizes) {
        for (const Kind kind : bench_texts::allKinds) {
            for (const auto &[name, routine] : routines) {
                const std::string title = std::string(name) + "/"
                    + std::string(bench_texts::nameOf(kind)) + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(title.c_str(), routine, kind, size)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
        benchmark::RegisterBenchmark(("memcpy/" + std::to_string(size)).c_str(), copy, size)
            ->Unit(benchmark::kMicrosecond);
    }

    // The texts handed over one call at a time, as callers do: "fresh" a copy moved in that
    // the call frees, "lvalue" a text the caller keeps.
    using HandedOver = void (*)(benchmark::State &, Kind, std::size_t, Handover);
    const std::pair<const char *, HandedOver> handedRoutines[] = {
        { "encode", handedOver<true, true> },
        { "icu-encode", handedOver<true, false> },
        { "decode", handedOver<false, true> },
        { "icu-decode", handedOver<false, false> },
    };
    const std::pair<const char *, Handover> handovers[] = {
        { "fresh", Handover::FreshMovedIn },
        { "lvalue", Handover::Lvalue },
    };
    for (const std::size_t size :
        { std::size_t { 64 } << 10, std::size_t { 1 } << 20, std::size_t { 16 } << 20 }) {
        for (const Kind kind : { Kind::German, Kind::Cyrillic, Kind::EmojiMix }) {
            for (const auto &[handoverName, handover] : handovers) {
                for (const auto &[name, routine] : handedRoutines) {
                    const std::string title = std::string(handoverName) + "/" + name + "/"
                        + std::string(bench_texts::nameOf(kind)) + "/" + std::to_string(size);
                    benchmark::RegisterBenchmark(title.c_str(), routine, kind, size, handover)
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
