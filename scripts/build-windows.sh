#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Cross-builds the program for 64-bit Windows on Debian, with mingw-w64 against the Qt that
# scripts/build-qt-windows.sh builds from Debian's source (once, then from its cache), and
# leaves in build/windows/packages/ a portable ZIP and an installer, both named
# utf8-konverter-VERSION-win64. With --tests it also builds the window's tests for Windows, in
# build/windows/app, for scripts/test.sh to run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib.sh
install_packages "${qt_windows_packages[@]}" "${windows_packages[@]}"

testing=OFF
[ "${1:-}" = --tests ] && testing=ON

./scripts/build-qt-windows.sh
qt=$(./scripts/build-qt-windows.sh --prefix)
[ -f "$qt/.complete" ] || { echo "No Qt for Windows at '$qt'" >&2; exit 1; }

build=$root/build/windows
# Qt's toolchain file finds Qt and its host tools and then reads ours.
cmake -S . -B "$build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DUTF8K_BUILD_WINDOW=ON -DUTF8K_BUILD_BENCHMARKS=OFF \
    -DBUILD_TESTING="$testing" -DUTF8K_BUILD_LIBRARY_TESTS=OFF \
    -DUTF8K_WINDOWS_PACKAGE=ON -DCMAKE_INSTALL_BINDIR=.
cmake --build "$build/app" -j "$jobs"

# shellcheck source=/dev/null # written by the build: the names of the packages
source "$build/app/packaging/windows/package.sh"
packages=$build/packages
stage=$build/stage/$package
rm -rf "$build/stage" "$packages"
mkdir -p "$packages"
cmake --install "$build/app" --prefix "$stage" --strip >/dev/null
# Qt is built with its symbols; the package needs none.
find "$stage" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

echo "== $package.zip"
(cd "$build/stage" && zip -q -r -X -9 "$packages/$package.zip" "$package")

echo "== $package-setup.exe"
# The lines of the installer that put each file of the stage into place, and those of the
# uninstaller that remove exactly these again (deepest folders first).
files=$build/stage/files.nsh
{
    echo '!ifdef INSTALL_FILES'
    (cd "$stage" && find . -type d | LC_ALL=C sort) | while read -r dir; do
        sub=${dir#.}
        echo "SetOutPath \"\$INSTDIR${sub//\//\\}\""
        (cd "$stage/$dir" && find . -maxdepth 1 -type f | LC_ALL=C sort) | while read -r file; do
            echo "File \"$stage${sub}/${file#./}\""
        done
    done
    echo '!endif'
    echo '!ifdef REMOVE_FILES'
    (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r file; do
        path=${file#./}
        echo "Delete \"\$INSTDIR\\${path//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r dir; do
        path=${dir#./}
        echo "RMDir \"\$INSTDIR\\${path//\//\\}\""
    done
    echo '!endif'
} >"$files"
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$stage" -DFILES="$files" \
    -DOUTFILE="$packages/$package-setup.exe" "$build/app/packaging/windows/installer.nsi"

ls -l "$packages"
