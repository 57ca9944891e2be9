#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds the converter window and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${build_packages[@]}" "${run_packages[@]}"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DUTF8K_BUILD_BENCHMARKS=OFF
cmake --build build/release --target utf8-konverter
exec build/release/window/utf8-konverter
