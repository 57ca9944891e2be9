#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Puts the window's pictures that the README shows into docs/, from the screenshots the tests
# take: the window on Linux (offscreen, build/test/utf8-konverter-window.png) and the program
# for Windows under Wine (build/windows/utf8-konverter-wine.png, cut out of the virtual
# display). Runs the stages that take them (scripts/test.sh linux windows) first where a
# screenshot is missing, or always with --run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
install_packages imagemagick

linux=build/test/utf8-konverter-window.png
windows=build/windows/utf8-konverter-wine.png
if [ "${1:-}" = --run ] || [ ! -f "$linux" ] || [ ! -f "$windows" ]; then
    ./scripts/test.sh linux windows
fi

mkdir -p docs
# Without the time stamps and the name of the program that wrote them, the pictures change
# only where the window does.
convert "$linux" -strip docs/window-linux.png
# The virtual display is black around the window.
convert "$windows" -trim +repage -strip docs/window-windows.png
for picture in docs/window-linux.png docs/window-windows.png; do
    echo "$picture: $(identify -format '%w x %h' "$picture")"
done
git status --short docs/
