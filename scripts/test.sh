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
#   fuzz      the fuzz targets side by side, each for FUZZ_SECONDS
#
# It prints one line a stage, with its time, the disk its build folder takes and its result;
# each stage's output goes to build/logs/STAGE.log, whose end is shown when the stage fails;
# the other stages still run.
#
# Knobs (environment): JOBS, the build jobs (default: as many as there are cores);
# QT_WINDOWS_JOBS, the jobs of the one-time build of Qt for Windows (default: JOBS);
# FUZZ_SECONDS, how long each fuzz target runs (default 30, 120 where CI=true);
# UTF8K_CACHE_DIR, the cache (default ~/.cache/utf8-konverter).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
    sed -n '4,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    echo "Usage: $0 [STAGE...]"
    exit 0
fi

source scripts/lib.sh

all_stages=(lint linux windows sanitize cross release bench fuzz)
# CI runners have the time to fuzz longer.
if [ "${CI:-}" = true ]; then
    fuzz_seconds=${FUZZ_SECONDS:-120}
else
    fuzz_seconds=${FUZZ_SECONDS:-30}
fi
logs=build/logs

# The build folders each stage leaves, whose size its line shows.
declare -A stage_folders=(
    [linux]=build/test [windows]=build/windows [sanitize]=build/sanitize
    [cross]="build/cross-*" [release]=build/release-check
    [bench]=build/test [fuzz]=build/fuzz
)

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
    result "window tests: $(ctest_summary "$log"); ZIP, window, installer, MSI checked side by side; nothing of the run in the home"
}

# Built as C++20, the library writes its output through buffers on the stack: these tests take
# that way, the fuzz targets the other one.
stage_sanitize() { preset_tests sanitize; }

stage_cross() {
    scripts/test-cross.sh windows aarch64 aarch64-window
    local summaries=()
    mapfile -t summaries < <(grep -E '^[0-9]+% tests passed' "$log")
    [ ${#summaries[@]} -eq 3 ] || { echo "not three test summaries in $log" >&2; return 1; }
    result "under Wine: ${summaries[0]}; under qemu: ${summaries[1]}; the arm64 window" \
        "and .deb under qemu: ${summaries[2]}"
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

# The processors this process may run on, one a line, from a list such as 0-3,8.
allowed_cpus() {
    local range
    for range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
        seq "${range%-*}" "${range#*-}"
    done
}

# The fuzz targets run side by side, each pinned to a processor of its own while there are
# enough, each with a copy of the corpus and a log of its own, appended to the stage's log.
stage_fuzz() {
    install_packages "${build_packages[@]}" "${test_packages[@]}"
    cmake --preset fuzz
    cmake --build --preset fuzz -j "$jobs"
    local cpus targets=() target work pids=() codes=() index runs=() code failed=()
    mapfile -t cpus < <(allowed_cpus)
    [ ${#cpus[@]} -gt 0 ] || cpus=(0)
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] && targets+=("$target")
    done
    [ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in build/fuzz/fuzz" >&2; return 1; }
    work=$(mktemp -d)
    for index in "${!targets[@]}"; do
        # More targets than processors: the next waits for one to end.
        if [ "$index" -ge ${#cpus[@]} ]; then
            codes[index - ${#cpus[@]}]=0
            wait "${pids[index - ${#cpus[@]}]}" || codes[index - ${#cpus[@]}]=$?
        fi
        mkdir "$work/corpus-$index"
        cp fuzz/corpus/* "$work/corpus-$index"/ 2>/dev/null || true
        taskset -c "${cpus[index % ${#cpus[@]}]}" "${targets[index]}" \
            -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 \
            "$work/corpus-$index" >"$work/log-$index" 2>&1 &
        pids[index]=$!
    done
    for index in "${!targets[@]}"; do
        code=${codes[index]:-}
        if [ -z "$code" ]; then
            code=0
            wait "${pids[index]}" || code=$?
        fi
        target=${targets[index]##*/}
        echo "== $target (exit code $code)"
        cat "$work/log-$index"
        [ "$code" -eq 0 ] || failed+=("$target")
        runs+=("$target $(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log-$index" | tail -n 1)")
    done
    rm -rf "$work"
    [ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that found a fault: ${failed[*]}" >&2; return 1; }
    result "$fuzz_seconds s each, side by side, runs: $(printf '%s, ' "${runs[@]}" | sed 's/, $//')"
}

# The result line of the running stage.
result() { echo "$*" >"$result_file"; }

# The disk that the folders named take, in MB, or a dash where none is there.
disk_use() {
    local folders=() folder
    for folder in "$@"; do
        [ -d "$folder" ] && folders+=("$folder")
    done
    if [ ${#folders[@]} -eq 0 ]; then
        echo "—"
    else
        echo "$(du -s -c -B 1M "${folders[@]}" | tail -n 1 | cut -f 1) MB"
    fi
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
    if ! declare -F "stage_$stage" >/dev/null; then
        echo "unknown stage: $stage (stages: ${all_stages[*]}; --help tells more)" >&2
        exit 2
    fi
done

mkdir -p "$logs"
result_file=$(mktemp)
# The apt sources that this run adds (scripts/lib.sh, deb_src_entries).
UTF8K_ADDED_SOURCES=$(mktemp)
export UTF8K_ADDED_SOURCES
trap 'rm -f "$result_file" "$UTF8K_ADDED_SOURCES"' EXIT
echo "Stages: ${stages[*]}; JOBS=$jobs; logs in $logs/"
failed=()
started=$SECONDS
for stage in "${stages[@]}"; do
    log=$logs/$stage.log
    : >"$log"
    : >"$result_file"
    printf '%-9s ' "$stage"
    begin=$SECONDS
    # A subshell whose status is tested runs with set -e off: its status is taken afterwards.
    # Its trap names the command that failed, in the log; the main shell's stays quiet meanwhile.
    set +e
    trap - ERR
    (
        error_trap
        set -e
        "stage_$stage"
    ) >"$log" 2>&1 </dev/null
    status=$?
    error_trap
    set -e
    seconds=$((SECONDS - begin))
    time=$(printf '%d:%02d' $((seconds / 60)) $((seconds % 60)))
    # shellcheck disable=SC2086 # the folders, split
    disk=$(disk_use ${stage_folders[$stage]:-})
    if [ "$status" -eq 0 ]; then
        printf 'ok    %5s  %7s  %s\n' "$time" "$disk" "$(cat "$result_file")"
    else
        printf 'FAIL  %5s  %7s  (log: %s)\n' "$time" "$disk" "$log"
        # The end of the log, each line cut short: a compiler's notes run to pages.
        tail -n 30 "$log" | cut -c 1-200 | sed 's/^/    /'
        failed+=("$stage")
    fi
done

seconds=$((SECONDS - started))
if [ -s "$UTF8K_ADDED_SOURCES" ]; then
    echo "This run added the apt source for apt-get source (deb-src entries):" \
        "$(sort -u "$UTF8K_ADDED_SOURCES" | paste -sd ' ')"
fi
echo "Disk: $(disk_use build) in build/, $(disk_use "$UTF8K_CACHE_DIR") in the cache $UTF8K_CACHE_DIR"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} ($((seconds / 60)) min $((seconds % 60)) s)"
    exit 1
fi
echo "All stages passed in $((seconds / 60)) min $((seconds % 60)) s."
