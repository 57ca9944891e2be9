#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Runs a command on a virtual X display of its own: Xvfb takes a free display number itself and
# tells it once it takes connections (-displayfd), so that tests started side by side never
# race for one. Ends with the command's exit code.
set -euo pipefail
number=$(mktemp)
log=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >"$log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$number" "$log"' EXIT
for _ in $(seq 300); do
    [ ! -s "$number" ] || break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb ended before it took a display: $(tail -n 5 "$log")" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$number" ]; then
    echo "Xvfb took no display in 30 s: $(tail -n 5 "$log")" >&2
    exit 1
fi
code=0
DISPLAY=:$(head -n 1 "$number") "$@" || code=$?
exit "$code"
