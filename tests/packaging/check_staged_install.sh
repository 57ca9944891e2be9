#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Installs the build into a temporary folder, as a package does, and checks what lands there:
# the desktop entry and the AppStream metainfo pass their validators, the icons and the
# executable are where desktops look for them, and the installed program starts and keeps its
# window open. Built for another processor, the program runs in the EMULATOR given (qemu-user
# with its arguments).
# Usage: check_staged_install.sh BUILD_DIR BINDIR DATADIR APPLICATION_ID EXECUTABLE [EMULATOR...]
set -euo pipefail
build=$1 bindir=$2 datadir=$3 id=$4 executable=$5
emulator=("${@:6}")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.sh installs it)"
done

stage=$(mktemp -d)
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    rm -rf "$stage"
}
trap cleanup EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root=$stage/usr

desktop=$root/$datadir/applications/$id.desktop
[ -f "$desktop" ] || fail "no desktop entry at ${desktop#"$stage"}"
messages=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $messages"
[ -z "$messages" ] || fail "desktop-file-validate: $messages"
echo "desktop entry valid: ${desktop#"$stage"}"

metainfo=$root/$datadir/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo at ${metainfo#"$stage"}"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

for size in 16 32 48 256; do
    icon=$root/$datadir/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$icon" ] || fail "no ${size} px icon at ${icon#"$stage"}"
    # The PNG signature, then the IHDR chunk's width and height.
    header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
    expected=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size")
    [ "$header" = "$expected" ] || fail "${icon#"$stage"} is no ${size} x ${size} PNG picture"
done
svg=$root/$datadir/icons/hicolor/scalable/apps/$id.svg
[ -f "$svg" ] || fail "no scalable icon at ${svg#"$stage"}"
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "${svg#"$stage"} is no SVG picture"
echo "icons in place: 16, 32, 48 and 256 px, and scalable"

program=$root/$bindir/$executable
[ -x "$program" ] || fail "no executable at ${program#"$stage"}"
! readelf -d "$program" | grep -E 'R(UN)?PATH' || fail "the installed program has a library search path"
# The program takes no arguments and runs until its window is closed: still running after a
# while means it got past start-up and is showing the window.
QT_QPA_PLATFORM=offscreen "${emulator[@]}" "$program" &
program_pid=$!
# An emulated start-up takes several times as long.
if [ ${#emulator[@]} -eq 0 ]; then sleep 2; else sleep 8; fi
kill -0 "$program_pid" 2>/dev/null || fail "${program#"$stage"} ended at start-up"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
echo "installed program starts and shows its window: ${program#"$stage"}"
