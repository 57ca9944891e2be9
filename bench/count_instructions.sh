#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Instructions per input byte of each step on aarch64, counted under qemu-user: the portable
# implementation and the NEON one, and with SIMDUTF_SOURCE set to a simdutf source tree (kept
# outside this one) simdutf's arm64 kernels beside them. Counts, not times: there is no ARM
# processor here to time them on. Builds bench/instruction_count for aarch64 with the release
# options against the ICU that scripts/test-cross.sh builds (run `./scripts/test-cross.sh
# aarch64` once first), checks the way of counting against one instruction per block, and
# writes the table to bench/instruction_counts.md and into bench/RESULTS.md, where
# bench/run_benchmarks.sh keeps it.
#
#     bench/count_instructions.sh
#
# UNITS sets the length of each call's text in UTF-16 units (default 32768, 64 KiB).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source scripts/lib.sh
install_packages "${cross_packages[@]}" python3 >&2

if [ ! -f build/cross-qemu/dependencies ]; then
    echo "No ICU for aarch64 yet: run ./scripts/test-cross.sh aarch64 first" >&2
    exit 1
fi
IFS=';' read -r _ icu <build/cross-qemu/dependencies
if [ ! -d "$icu" ]; then
    echo "The ICU for aarch64 that build/cross-qemu names is gone ($icu): run" \
        "./scripts/test-cross.sh aarch64 again" >&2
    exit 1
fi

build=build/count-aarch64
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$icu" -DICU_ROOT="$icu" -DBUILD_TESTING=OFF \
    -DUTF8K_BUILD_WINDOW=OFF -DUTF8K_BUILD_BENCHMARKS=OFF -DUTF8K_BUILD_INSTRUCTION_COUNT=ON \
    -DUTF8K_SIMDUTF_SOURCE="${SIMDUTF_SOURCE:-}" >&2
cmake --build "$build" -j "$jobs" --target instruction_count >&2

options=(--check --units "${UNITS:-32768}")
[ -n "${SIMDUTF_SOURCE:-}" ] && options+=(--simdutf)
python3 bench/count_instructions.py "${options[@]}" "$build/bench/instruction_count" \
    >bench/instruction_counts.md
# The section replaces the one in bench/RESULTS.md, or is added at its end.
python3 - bench/RESULTS.md bench/instruction_counts.md <<'PY'
import sys
results, section = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
text = open(results, encoding="utf-8").read()
heading = section.splitlines()[0]
if heading in text:
    text = text[: text.index(heading)]
open(results, "w", encoding="utf-8").write(text.rstrip("\n") + "\n\n" + section)
PY
cat bench/instruction_counts.md
