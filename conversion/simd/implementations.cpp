// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The table of implementations, and the choice among them by what the processor runs.
#include "conversion/simd/implementation.h"

#include <vector>

namespace conversion::simd {

namespace {

    struct Candidate
    {
        Implementation implementation;
        bool (*runsHere)();
    };

    // The plainest first. The vector implementations are built for x86-64 with GCC or Clang
    // only, whose built-ins read the processor's features.
    constexpr Candidate candidates[] = {
        { { "portable", portable::encodeUtf8, portable::decodeUtf8, portable::toAnsi,
              portable::fromAnsi },
            [] { return true; } },
#ifdef CONVERSION_X86_64
        { { "sse2", sse2::encodeUtf8, sse2::decodeUtf8, sse2::toAnsi, sse2::fromAnsi },
            [] { return true; } },
        { { "ssse3", ssse3::encodeUtf8, ssse3::decodeUtf8, ssse3::toAnsi, ssse3::fromAnsi },
            [] { return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt"); } },
        { { "avx2", avx2::encodeUtf8, ssse3::decodeUtf8, avx2::toAnsi, avx2::fromAnsi },
            [] { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); } },
#endif
    };

} // namespace

std::span<const Implementation> supported()
{
    // Also called before main, by the constructors of static objects: the processor's features
    // are read first.
    static const std::vector<Implementation> runnable = [] {
#ifdef CONVERSION_X86_64
        __builtin_cpu_init();
#endif
        std::vector<Implementation> list;
        for (const Candidate &candidate : candidates) {
            if (candidate.runsHere())
                list.push_back(candidate.implementation);
        }
        return list;
    }();
    return runnable;
}

const Implementation &chosen()
{
    static const Implementation &widest = supported().back();
    return widest;
}

} // namespace conversion::simd
