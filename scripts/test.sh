#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the licence information and the format of the C++
# sources, the test suites (the window's offscreen), the program for Windows under Wine
# (scripts/test-windows.sh), the library's tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the library's tests built for Windows and aarch64 under Wine and
# qemu (scripts/test-cross.sh), a short benchmark smoke run, and each fuzz target for a bounded
# time. The configurations are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
install_packages "${build_packages[@]}" "${test_packages[@]}"


fuzz_seconds=${FUZZ_SECONDS:-30}

echo "== Licence information of every file (reuse lint)"
reuse lint --quiet || { reuse lint; exit 1; }

echo "== Format of the C++ sources (.clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror

echo "== Build and test (warnings are errors)"
cmake --preset test
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"

echo "== The program for Windows: its window tests under Wine, its ZIP and installer"
./scripts/test-windows.sh

# Built as C++20, the library writes its output through buffers on the stack: these tests take
# that way, the fuzz targets the other one.
echo "== Library tests under AddressSanitizer and UndefinedBehaviorSanitizer, built as C++20"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== Library tests for Windows under Wine and for aarch64 under qemu"
JOBS="$jobs" scripts/test-cross.sh

echo "== Benchmark smoke run"
build/test/bench/conversion_bench --benchmark_filter='/1024$' --benchmark_min_time=0.01
build/test/bench/implementation_bench --benchmark_filter='/65536$' --benchmark_min_time=0.01
for routine in encode icu-encode decode icu-decode; do
    build/test/bench/click_bench --calls 3 --pause-ms 10 "$routine" cjk 64
done
QT_QPA_PLATFORM=offscreen build/test/bench/window_bench --benchmark_filter='/10000$|startUp' \
    --benchmark_min_time=0.01

echo "== Fuzz targets, ${fuzz_seconds} s each"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    corpus=$(mktemp -d)
    cp fuzz/corpus/* "$corpus"/ 2>/dev/null || true
    "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=0 "$corpus" 2>&1 \
        | tail -n 3
    rm -rf "$corpus"
done
echo "All tests passed."
