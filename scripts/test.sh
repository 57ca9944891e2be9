#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the test suites (the window's offscreen), the library's
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the library's tests built
# for Windows and aarch64 under Wine and qemu, a short benchmark smoke run, and each fuzz
# target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${build_packages[@]}" "${test_packages[@]}"

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}

echo "== Build and test (warnings are errors)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DUTF8K_BUILD_WINDOW=ON -DUTF8K_BUILD_BENCHMARKS=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

# Built as C++20, the library writes its output through buffers on the stack: these tests take
# that way, the fuzz targets the other one.
echo "== Library tests under AddressSanitizer and UndefinedBehaviorSanitizer, built as C++20"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DUTF8K_BUILD_WINDOW=OFF -DUTF8K_BUILD_BENCHMARKS=OFF \
    -DCONVERSION_CXX_STANDARD=20 \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== Library tests for Windows under Wine and for aarch64 under qemu"
JOBS="$jobs" scripts/test-cross.sh

echo "== Benchmark smoke run"
build/test/bench/conversion_bench --benchmark_filter='/1024$' --benchmark_min_time=0.01
QT_QPA_PLATFORM=offscreen build/test/bench/window_bench --benchmark_filter='/10000$|startUp' \
    --benchmark_min_time=0.01

echo "== Fuzz targets, ${fuzz_seconds} s each"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DUTF8K_BUILD_FUZZERS=ON -DUTF8K_BUILD_WINDOW=OFF -DUTF8K_BUILD_BENCHMARKS=OFF \
    -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
cmake --build build/fuzz -j "$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    corpus=$(mktemp -d)
    cp fuzz/corpus/* "$corpus"/ 2>/dev/null || true
    "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=0 "$corpus" 2>&1 \
        | tail -n 3
    rm -rf "$corpus"
done
echo "All tests passed."
