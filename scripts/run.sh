#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds the converter window and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
install_packages "${build_packages[@]}" "${run_packages[@]}"

cmake --preset release
cmake --build --preset release
exec build/release/window/utf8-konverter
