// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Single calls timed the way the window makes them, one click at a time: the process runs with
// the allocator's defaults, each call gets a fresh copy of the text (as the window takes it out
// of its box) and its result is dropped after the clock stops, and between two calls the
// process sleeps, as a person reads the result before the next click. Run each routine in a
// process of its own:
//
//     click_bench [--calls N] [--pause-ms MS] encode|decode|icu-encode|icu-decode|fresh-pages
//                 KIND KIB
//
// The size is that of the plain text in UTF-16; decoding starts from its UTF-8 form.
// fresh-pages fills memory of that size fresh from the system (mmap), for the cost of fresh
// pages alone, which the allocator hides when it reuses what it was given back. Prints one
// line of JSON: the time of every call in microseconds, the minor page faults it took, and the
// size of the result in bytes.
#include "bench_texts.h"
#include "conversion/utf8_conversion.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

int usage(const char *program)
{
    std::fprintf(stderr,
        "usage: %s [--calls N] [--pause-ms MS] "
        "encode|decode|icu-encode|icu-decode|fresh-pages KIND KIB\n",
        program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long calls = 11;
    long pauseMs = 1000;
    int next = 1;
    for (; next + 1 < argc && std::string_view(argv[next]).starts_with("--"); next += 2) {
        const std::string_view option = argv[next];
        if (option == "--calls")
            calls = std::strtol(argv[next + 1], nullptr, 10);
        else if (option == "--pause-ms")
            pauseMs = std::strtol(argv[next + 1], nullptr, 10);
        else
            return usage(argv[0]);
    }
    bench_texts::Kind kind {};
    if (argc - next != 3 || calls < 1 || pauseMs < 0 || !bench_texts::kindOf(argv[next + 1], kind))
        return usage(argv[0]);
    const std::string_view routine = argv[next];
    const std::size_t kib = std::strtoull(argv[next + 2], nullptr, 10);
    const bool encoding = routine == "encode" || routine == "icu-encode";
    const bool ours = routine == "encode" || routine == "decode";
    const bool fill = routine == "fresh-pages";
    if (kib == 0 || (!encoding && !fill && routine != "decode" && routine != "icu-decode"))
        return usage(argv[0]);

    const std::u16string text = bench_texts::makeText(kind, kib << 9);
    const std::u16string form = bench_texts::makeText(kind, kib << 9, true);
    const std::u16string &input = encoding ? text : form;
    const std::u16string &expected = encoding ? form : text;
    bench_texts::IcuPipeline icu;

    std::vector<double> times;
    std::vector<long> faults;
    bool exact = true;
    std::size_t resultBytes = 0;
    for (long call = 0; call < calls; ++call) {
        if (call > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        std::u16string argument = input;
        std::u16string result;
        const long faultsBefore = minorFaults();
        const auto start = std::chrono::steady_clock::now();
        if (fill) {
            void *block = mmap(
                nullptr, kib << 10, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED)
                return 1;
            std::memset(block, 'x', kib << 10);
            munmap(block, kib << 10);
        } else if (ours) {
            result = encoding ? conversion::UTF8_Encode(std::move(argument))
                              : conversion::UTF8_Decode(std::move(argument));
        } else {
            // The pipeline drops its input within the call too, as the routines do.
            const std::u16string taken = std::move(argument);
            result = encoding ? icu.encode(taken) : icu.decode(taken);
        }
        const auto stop = std::chrono::steady_clock::now();
        faults.push_back(minorFaults() - faultsBefore);
        times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
        exact = exact && (fill || result == expected);
        resultBytes = result.size() * sizeof(char16_t);
    }

    std::printf("{\"routine\": \"%.*s\", \"kind\": \"%.*s\", \"bytes\": %zu, \"pause_ms\": %ld, "
                "\"exact\": %s, \"result_bytes\": %zu, \"us\": [",
        static_cast<int>(routine.size()), routine.data(),
        static_cast<int>(bench_texts::nameOf(kind).size()), bench_texts::nameOf(kind).data(),
        kib << 10, pauseMs, exact ? "true" : "false", resultBytes);
    for (std::size_t index = 0; index < times.size(); ++index)
        std::printf("%s%.1f", index == 0 ? "" : ", ", times[index]);
    std::printf("], \"minor_faults\": [");
    for (std::size_t index = 0; index < faults.size(); ++index)
        std::printf("%s%ld", index == 0 ? "" : ", ", faults[index]);
    std::printf("]}\n");
    return exact ? 0 : 1;
}
