// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The table of implementations, and the choice among them by what the processor runs.
#include "conversion/simd/implementation.h"

#include <array>
#include <cstdint>
#include <type_traits>

#ifdef CONVERSION_X86_64
#include <cpuid.h>
#endif

namespace conversion::simd {

namespace {

#ifdef CONVERSION_X86_64
    // Whether the operating system saves the opmask registers and all of the zmm registers
    // when it switches threads (XCR0, read by XGETBV where the system enabled it).
    bool savesZmmState()
    {
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0)
            return false;
        unsigned low = 0;
        unsigned high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        const std::uint64_t saved = (std::uint64_t { high } << 32) | low;
        return (saved & 0xE6u) == 0xE6u;
    }
#endif

    struct Candidate
    {
        Implementation implementation;
        bool (*runsHere)();
    };

    // The plainest first. The x86-64 implementations are built with GCC or Clang only, whose
    // built-ins read the processor's features; NEON is part of every aarch64 processor.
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
        { { "avx512", avx512::encodeUtf8, avx512::decodeUtf8, avx512::toAnsi, avx512::fromAnsi },
            [] {
                return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                    && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi")
                    && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2")
                    && __builtin_cpu_supports("popcnt") && savesZmmState();
            } },
#endif
#ifdef CONVERSION_AARCH64
        { { "neon", neon::encodeUtf8, neon::decodeUtf8, neon::toAnsi, neon::fromAnsi },
            [] { return true; } },
#endif
    };

    // The runnable implementations, filled in once. Nothing in it has a destructor, so no exit
    // handler ever frees it: a conversion made while the program ends, from a handler that was set
    // up before the library's first conversion or on a thread that still runs, finds it intact.
    struct Runnable
    {
        std::array<Implementation, std::size(candidates)> list;
        std::size_t count;
    };
    static_assert(std::is_trivially_destructible_v<Runnable>);

} // namespace

std::span<const Implementation> supported()
{
    // Also called before main, by the constructors of static objects: the processor's features
    // are read first.
    static const Runnable runnable = [] {
#ifdef CONVERSION_X86_64
        __builtin_cpu_init();
#endif
        Runnable table {};
        table.count = 0;
        for (const Candidate &candidate : candidates) {
            if (candidate.runsHere())
                table.list[table.count++] = candidate.implementation;
        }
        return table;
    }();
    return { runnable.list.data(), runnable.count };
}

const Implementation &chosen()
{
    static const Implementation &widest = supported().back();
    return widest;
}

} // namespace conversion::simd
