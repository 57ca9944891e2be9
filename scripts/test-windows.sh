#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# The program for Windows, checked under Wine: builds it with its window tests and its
# packages (scripts/build-windows.sh), runs the tests offscreen, starts utf8-konverter.exe from
# the unpacked ZIP on a virtual display with Qt's windows platform, waits for its window and
# leaves a screenshot build/windows/utf8-konverter-wine.png, and installs and uninstalls the
# installer silently, for all users and for the current user. Wine runs in the shared prefix
# in the cache, with a home of its own (scripts/lib.sh); at the end the check makes sure that
# the user's home gained nothing.
# shellcheck disable=SC2154 # package, product, version, publisher, executable, application_id
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib.sh
home_before=$(mktemp)
home_entries >"$home_before"
./scripts/build-windows.sh --tests

build=$root/build/windows
qt=$(./scripts/build-qt-windows.sh --prefix)
# shellcheck source=/dev/null # written by the build: the names of the packages
source "$build/app/packaging/windows/package.sh"
caption="UTF-8 Konvertierung von Dateien und Strings"

use_wine

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

xvfb_pid=
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -f "$home_before"
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

echo "== Window tests under Wine (offscreen)"
# The tests find Qt's DLLs through WINEPATH; the packaged program has them beside it.
WINEPATH="$qt/bin" ctest --test-dir "$build/app" --output-on-failure -j "${JOBS:-$(nproc)}"

echo "== The program from the ZIP on a virtual display"
run=$build/run
rm -rf "$run"
mkdir -p "$run"
unzip -q "$build/packages/$package.zip" -d "$run"
# The runtime is linked in: no mingw DLL is needed, and every Qt DLL that is needed is there.
while IFS= read -r -d '' binary; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
        case $dll in
        libstdc++* | libgcc* | libwinpthread*) fail "${binary#"$run"/} needs $dll" ;;
        Qt6*) [ -f "$run/$package/$dll" ] || fail "${binary#"$run"/} needs $dll, which is missing" ;;
        esac
    done
done < <(find "$run" \( -name '*.exe' -o -name '*.dll' \) -print0)
display=:$((90 + RANDOM % 500))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.2
done
# Started as a user starts it: no arguments, no WINEPATH; Qt's windows platform is its default.
(cd "$run/$package" && env -u WINEPATH "$wine" "$executable" >"$build/utf8-konverter-wine.log" 2>&1) &
program=$!
window=$(timeout 120 xdotool search --sync --name "^${caption}\$" | head -n 1) ||
    fail "no window with the caption '$caption' appeared; see $build/utf8-konverter-wine.log"
kill -0 "$program" 2>/dev/null || fail "the program ended"
sleep 2
import -window root "$build/utf8-konverter-wine.png"
echo "Window $window: '$(xdotool getwindowname "$window")', screenshot $build/utf8-konverter-wine.png"
xdotool windowclose "$window" 2>/dev/null || true
for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
done
"$wineserver" -k 2>/dev/null || true
wait "$program" 2>/dev/null || true

echo "== The installer, silently, under Wine"
setup=$build/packages/$package-setup.exe
check_installed() { # folder, start-menu entry
    if [ ! -f "$1/$executable" ] || [ ! -f "$1/platforms/qwindows.dll" ] ||
        [ ! -f "$1/translations/qtbase_de.qm" ] || [ ! -f "$1/Deinstallieren.exe" ]; then
        fail "the installer left no program in $1"
    fi
    [ -f "$2" ] || fail "no start-menu entry $2"
}
check_removed() { # folder, start-menu entry
    [ ! -e "$1" ] || fail "the uninstaller left $1: $(find "$1" | head -n 5)"
    [ ! -e "$2" ] || fail "the uninstaller left $2"
}
entry_value() { # name: the value of the uninstall entry $key
    "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'
}
drive_c=$WINEPREFIX/drive_c
user=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public -printf '%f\n' | head -n 1)
for mode in AllUsers CurrentUser; do
    if [ "$mode" = AllUsers ]; then
        folder="$drive_c/Program Files/$product"
        entry="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
    else
        folder="$drive_c/users/$user/AppData/Local/Programs/$product"
        entry="$drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
    fi
    "$wine" "$setup" /S "/$mode"
    "$wineserver" -w
    check_installed "$folder" "$entry"
    key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$application_id"
    [ "$mode" = AllUsers ] && key=${key/HKCU/HKLM}
    uninstall=$(entry_value QuietUninstallString)
    [ -n "$uninstall" ] || fail "no uninstall entry $key"
    [ "$(entry_value DisplayVersion)" = "$version" ] || fail "the uninstall entry's version differs"
    [ "$(entry_value Publisher)" = "$publisher" ] || fail "the uninstall entry's publisher differs"
    echo "ok    $mode: installed to $folder, uninstall entry: $uninstall"
    "$wine" "${folder}/Deinstallieren.exe" /S "/$mode"
    "$wineserver" -w
    check_removed "$folder" "$entry"
    "$wine" reg query "$key" >/dev/null 2>&1 && fail "the uninstaller left $key"
    echo "ok    $mode: uninstalled"
done

echo "== The user's home"
gained=$(home_entries | LC_ALL=C comm -13 "$home_before" -)
[ -z "$gained" ] || fail "the checks left in $UTF8K_REAL_HOME: $gained"
echo "ok    nothing new in $UTF8K_REAL_HOME"
echo "The program for Windows passed its checks under Wine."
