#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds everything and runs every test, in stages; given stage names, it runs only those:
#
#   lint      the licence information of every file (reuse lint), the format of the C++
#             sources (clang-format) and the scripts (shellcheck)
#   linux     the test preset (warnings are errors): the library's, the window's (offscreen)
#             and the packaging tests
#   windows   the program for Windows under Wine (scripts/test-windows.sh)
#   sanitize  the library's tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   cross     the library's tests built for Windows and aarch64, under Wine and qemu, and the
#             program for aarch64 with Debian's arm64 Qt: its window tests under qemu and its
#             .deb with lintian (scripts/test-cross.sh)
#   release   the release preset, with warnings as errors
#   bench     a short smoke run of every benchmark program
#   fuzz      each fuzz target for FUZZ_SECONDS (30)
#
# It prints one line a stage, with its time and result; each stage's output goes to
# build/logs/STAGE.log, whose end is shown when the stage fails; the other stages still run.
# JOBS sets the build jobs (default: as many as there are cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

all_stages=(lint linux windows sanitize cross release bench fuzz)
fuzz_seconds=${FUZZ_SECONDS:-30}
logs=build/logs

# The last summary line of a ctest run in a log.
ctest_summary() {
    grep -E '^[0-9]+% tests passed' "$1" | tail -n 1
}

stage_lint() {
    install_packages reuse clang-format-14 shellcheck git
    reuse lint --quiet || { reuse lint; return 1; }
    local sources scripts
    sources=$(git ls-files '*.cpp' '*.h' | wc -l)
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
    scripts=$(git ls-files '*.sh' .ci/run | wc -l)
    git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck -x
    result "reuse lint, clang-format ($sources sources), shellcheck ($scripts scripts): clean"
}

# Configures, builds and tests the preset named.
preset_tests() {
    install_packages "${build_packages[@]}" "${test_packages[@]}"
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$jobs"
    ctest --preset "$1" -j "$jobs"
    result "$(ctest_summary "$log")"
}

stage_linux() { preset_tests test; }

stage_windows() {
    ./scripts/test-windows.sh
    result "window tests: $(ctest_summary "$log"); ZIP, window, installer checked; home unchanged"
}

# Built as C++20, the library writes its output through buffers on the stack: these tests take
# that way, the fuzz targets the other one.
stage_sanitize() { preset_tests sanitize; }

stage_cross() {
    scripts/test-cross.sh windows aarch64 aarch64-window
    local summaries=()
    mapfile -t summaries < <(grep -E '^[0-9]+% tests passed' "$log")
    result "under Wine: ${summaries[0]-?}; under qemu: ${summaries[1]-?}; the arm64 window" \
        "and .deb under qemu: ${summaries[2]-?}"
}

stage_release() {
    install_packages "${build_packages[@]}"
    cmake --preset release -B build/release-check -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build build/release-check -j "$jobs"
    result "built without a warning"
}

stage_bench() {
    install_packages "${build_packages[@]}" "${test_packages[@]}"
    cmake --preset test
    cmake --build --preset test -j "$jobs" --target conversion_bench implementation_bench \
        click_bench window_bench
    build/test/bench/conversion_bench --benchmark_filter='/1024$' --benchmark_min_time=0.01
    build/test/bench/implementation_bench --benchmark_filter='/65536$' --benchmark_min_time=0.01
    local routine
    for routine in encode icu-encode decode icu-decode; do
        build/test/bench/click_bench --calls 3 --pause-ms 10 "$routine" cjk 64
    done
    QT_QPA_PLATFORM=offscreen build/test/bench/window_bench \
        --benchmark_filter='/10000$|startUp' --benchmark_min_time=0.01
    result "conversion, implementation, click and window benchmarks ran"
}

stage_fuzz() {
    install_packages "${build_packages[@]}" "${test_packages[@]}"
    cmake --preset fuzz
    cmake --build --preset fuzz -j "$jobs"
    local target corpus runs=()
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        corpus=$(mktemp -d)
        cp fuzz/corpus/* "$corpus"/ 2>/dev/null || true
        "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 "$corpus"
        rm -rf "$corpus"
        runs+=("${target##*/} $(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)")
    done
    result "$fuzz_seconds s each, runs: $(printf '%s, ' "${runs[@]}" | sed 's/, $//')"
}

# The result line of the running stage.
result() { echo "$*" >"$result_file"; }

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
    if ! declare -F "stage_$stage" >/dev/null; then
        echo "unknown stage: $stage (stages: ${all_stages[*]})" >&2
        exit 2
    fi
done

mkdir -p "$logs"
result_file=$(mktemp)
trap 'rm -f "$result_file"' EXIT
echo "Stages: ${stages[*]}; JOBS=$jobs; logs in $logs/"
failed=()
started=$SECONDS
for stage in "${stages[@]}"; do
    log=$logs/$stage.log
    : >"$log"
    : >"$result_file"
    printf '%-9s ' "$stage"
    begin=$SECONDS
    set +e
    (
        set -e
        "stage_$stage"
    ) >"$log" 2>&1 </dev/null
    status=$?
    set -e
    seconds=$((SECONDS - begin))
    time=$(printf '%d:%02d' $((seconds / 60)) $((seconds % 60)))
    if [ "$status" -eq 0 ]; then
        echo "ok    $time  $(cat "$result_file")"
    else
        echo "FAIL  $time  (log: $log)"
        # The end of the log, each line cut short: a compiler's notes run to pages.
        tail -n 30 "$log" | cut -c 1-200 | sed 's/^/    /'
        failed+=("$stage")
    fi
done

seconds=$((SECONDS - started))
sources=$(added_apt_sources)
if [ -n "$sources" ]; then
    echo "The apt source that the scripts added for apt-get source (deb-src entries): $(echo "$sources" | paste -sd ' ')"
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} ($((seconds / 60)) min $((seconds % 60)) s)"
    exit 1
fi
echo "All stages passed in $((seconds / 60)) min $((seconds % 60)) s."
