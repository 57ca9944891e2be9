#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds the converter window and opens it. The window needs a display (X11 or Wayland); where
# there is none, --virtual-display opens it on a virtual one (xvfb-run), which nobody sees but
# the tests and screenshots do.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

virtual=
case ${1:-} in
'') ;;
--virtual-display) virtual=yes ;;
*)
    echo "Usage: $0 [--virtual-display]" >&2
    exit 2
    ;;
esac
if [ -z "$virtual" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
    [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "The window needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    echo "Run this on a desktop, or with --virtual-display for a virtual one (xvfb-run)." >&2
    exit 1
fi

install_packages "${build_packages[@]}" "${run_packages[@]}"
[ -z "$virtual" ] || install_packages xvfb xauth
cmake --preset release
cmake --build --preset release
if [ -n "$virtual" ]; then
    exec xvfb-run --auto-servernum build/release/window/utf8-konverter
fi
exec build/release/window/utf8-konverter
