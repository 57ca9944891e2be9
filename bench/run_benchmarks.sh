#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# The full benchmark run: builds the benchmarks for release, times every routine on every
# kind and size of text (medians of five repetitions, the repetitions of all benchmarks in
# random order so that the noise of a shared machine falls on all of them alike; texts handed
# over call by call, fresh copies moved in and texts the caller keeps; the large sizes a second
# time with the allocator keeping freed memory), times the window offscreen, times single
# calls spaced as a person clicks (1 MiB and 16 MiB of German, Cyrillic, CJK and emoji, a
# process for each routine), measures the peak memory of each routine on 64 MiB of each kind
# of text as a process of its own, times each step of each implementation of the library against
# the tier below, and prints the tables of bench/RESULTS.md:
#
#     bench/run_benchmarks.sh > bench/RESULTS.md
#
# REPETITIONS and MIN_TIME (seconds per repetition) change the length of the run, CLICK_CALLS
# and PAUSE_MS (milliseconds between two spaced calls) that of the spaced calls,
# IMPLEMENTATION_REPETITIONS and IMPLEMENTATION_MIN_TIME that of the steps of each
# implementation (short: they only rank the tiers of one step). With
# SIMDUTF_SOURCE set to a simdutf source tree (kept outside this one), the run also times the
# library beside simdutf.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
install_packages "${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}" >&2

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUTF8K_BUILD_WINDOW=ON \
    -DBUILD_TESTING=OFF -DUTF8K_SIMDUTF_SOURCE="${SIMDUTF_SOURCE:-}" >&2
cmake --build "$build" --target conversion_bench conversion_peak click_bench window_bench \
    implementation_bench >&2

# The load average of the machine (1, 5 and 15 minutes) and the time as each part starts.
: >"$build/load.txt"
note_load() {
    echo "$1 $(date +%s) $(cut -d' ' -f1-3 /proc/loadavg)" >>"$build/load.txt"
}

note_load conversion

"$build/bench/conversion_bench" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time="${MIN_TIME:-0.2}" \
    --benchmark_out="$build/results.json" --benchmark_out_format=json >&2

note_load steady
# Once more from 1 MiB up, with glibc's allocator keeping freed memory for the next run: in
# the first pass most large runs wait for fresh pages from the kernel, which costs several
# microseconds a page on a virtual machine and hides the work of the routines themselves.
GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=4000000000 \
    "$build/bench/conversion_bench" \
    --benchmark_filter='^((icu-)?(encode|decode)/[^/]+|memcpy)/(1048576|16777216|67108864)$' \
    --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time="${MIN_TIME:-0.2}" \
    --benchmark_out="$build/steady.json" --benchmark_out_format=json >&2

note_load window
# The window, offscreen: a click to the painted result by length of the text, and start-up.
QT_QPA_PLATFORM=offscreen "$build/bench/window_bench" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$build/window.json" --benchmark_out_format=json >&2

note_load clicks
# Single calls spaced as clicks, each routine in a process of its own with the allocator's
# defaults: CLICK_CALLS calls, PAUSE_MS between them, and the filling of a fresh buffer of
# each size for the cost of fresh memory alone. Ours and ICU take turns, so that a slow spell
# of the machine falls on both.
: >"$build/click.jsonl"
for kib in 1024 16384; do
    "$build/bench/click_bench" --calls "${CLICK_CALLS:-11}" --pause-ms "${PAUSE_MS:-1000}" \
        fresh-pages german "$kib" >>"$build/click.jsonl"
    for kind in german cyrillic cjk emoji-mix; do
        for routine in encode icu-encode decode icu-decode; do
            "$build/bench/click_bench" --calls "${CLICK_CALLS:-11}" --pause-ms "${PAUSE_MS:-1000}" \
                "$routine" "$kind" "$kib" >>"$build/click.jsonl"
        done
    done
done

note_load peak
for kind in german ascii cyrillic cjk emoji-mix; do
    for routine in encode icu-encode decode icu-decode; do
        /usr/bin/time -f "%M" -o "$build/peak-$routine-$kind.txt" \
            "$build/bench/conversion_peak" "$routine" "$kind" 64 >"$build/peak-$routine-$kind.units"
    done
done

note_load implementations
# Each step of each implementation on its own, against the tier below.
"$build/bench/implementation_bench" \
    --benchmark_repetitions="${IMPLEMENTATION_REPETITIONS:-3}" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time="${IMPLEMENTATION_MIN_TIME:-0.05}" \
    --benchmark_out="$build/implementations.json" --benchmark_out_format=json >&2

note_load german-decoders
# The decoders on German prose once more and longer, for the choice among them: in the short
# run above two tiers with the very same code can differ by a tenth.
"$build/bench/implementation_bench" --benchmark_filter='^decode-utf8/[^/]+/german/' \
    --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time="${MIN_TIME:-0.2}" \
    --benchmark_out="$build/german-decoders.json" --benchmark_out_format=json >&2

rm -f "$build/simdutf.json"
if [ -n "${SIMDUTF_SOURCE:-}" ]; then
    cmake --build "$build" --target simdutf_bench >&2
    note_load simdutf
    "$build/bench/simdutf_bench" --benchmark_repetitions="${REPETITIONS:-5}" \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_min_time="${MIN_TIME:-0.2}" \
        --benchmark_out="$build/simdutf.json" --benchmark_out_format=json >&2
fi

note_load end
python3 bench/report.py "$build/results.json" "$build"
# The instructions counted on aarch64 under qemu (bench/count_instructions.sh), which this
# machine does not measure again.
if [ -f bench/instruction_counts.md ]; then
    echo
    cat bench/instruction_counts.md
fi
