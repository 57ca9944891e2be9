#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Cross-builds the program for 64-bit Windows on Debian, with mingw-w64 against the Qt that
# scripts/build-qt-windows.sh builds from Debian's source (once, then from its cache), and
# leaves in build/windows/packages/ the downloads, named utf8-konverter-VERSION-win64: the
# portable ZIP, the NSIS installer (-setup.exe) and the MSI package (.msi), with SHA256SUMS
# beside them and the winget manifests in winget/. With --tests it also builds the window's
# tests for Windows, in build/windows/app, for scripts/test-windows.sh to run under Wine.
#
# Two builds of one commit give the same bytes: every time in the packages is
# SOURCE_DATE_EPOCH, by default the time of the commit that is checked out, and the MSI's
# package code is made from that commit (UTF8K_SOURCE_COMMIT names another).
#
# Signing, where UTF8K_SIGN_PKCS12 names a PKCS#12 file (certificate and key) and
# UTF8K_SIGN_PASSWORD_FILE the file that holds its password: the program and the DLLs, NSIS's
# plugins that the installer and the uninstaller carry, the uninstaller (before the installer packs it), the installer and the MSI get an Authenticode
# signature (scripts/sign-windows.sh), time-stamped by the server UTF8K_SIGN_TIMESTAMP_URL where
# one is named. UTF8K_WINDOWS_BUILD chooses another build folder than build/windows.
# shellcheck disable=SC2154 # the names of package.sh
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

build=${UTF8K_WINDOWS_BUILD:-$root/build/windows}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
# strip, ld and makensis take their PE time stamps from it, zip its times in UTC.
export SOURCE_DATE_EPOCH TZ=UTC
# Qt's toolchain file finds Qt and its host tools and then reads ours. CMake reads a toolchain
# file on the first run only: a build made against another Qt (another key in the cache)
# starts anew rather than go on with the Qt it found before.
qt_toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
if [ -f "$build/app/CMakeCache.txt" ] &&
    ! grep -q -x -F -e "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt_toolchain" \
        -e "CMAKE_TOOLCHAIN_FILE:UNINITIALIZED=$qt_toolchain" "$build/app/CMakeCache.txt"; then
    echo "== A new build: the one in $build/app was made against another Qt"
    rm -rf "$build/app"
fi
cmake -S . -B "$build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DUTF8K_BUILD_WINDOW=ON -DUTF8K_BUILD_BENCHMARKS=OFF \
    -DBUILD_TESTING="$testing" -DUTF8K_BUILD_LIBRARY_TESTS=OFF \
    -DUTF8K_WINDOWS_PACKAGE=ON -DCMAKE_INSTALL_BINDIR=.
# rcc writes SOURCE_DATE_EPOCH into the resources it compiles, but does not run again when
# only the time changes.
if [ "$(cat "$build/app/source-date-epoch" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
    find "$build/app" -name 'qrc_*.cpp' -delete
    echo "$SOURCE_DATE_EPOCH" >"$build/app/source-date-epoch"
fi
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

signing=()
export UTF8K_SIGN_NAME=$product UTF8K_SIGN_URL=$publisher_url
if [ -n "${UTF8K_SIGN_PKCS12:-}" ]; then
    echo "== Signing with $UTF8K_SIGN_PKCS12"
    # The installer and the uninstaller unpack NSIS's plugins and load them: they come from a
    # signed copy of NSIS's plugin folder.
    plugins=$build/nsis-plugins
    rm -rf "$plugins"
    cp -r /usr/share/nsis/Plugins/amd64-unicode "$plugins"
    signing=(-DSIGN="$root/scripts/sign-windows.sh" -DPLUGINS="$plugins")
    find "$stage" "$plugins" \( -name '*.exe' -o -name '*.dll' \) -print0 | LC_ALL=C sort -z |
        xargs -0 -n 1 scripts/sign-windows.sh
fi
# The same times and permissions for every file and folder, whoever builds it.
find "$stage" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

echo "== $package.zip"
# In sorted order, without the extra fields of Unix owners and times.
(cd "$build/stage" && find "$package" | LC_ALL=C sort |
    zip -q -X -9 -@ "$packages/$package.zip")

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
# The size that the directory page shows, as NSIS counts it (each file in whole KiB), written
# with a decimal comma.
kib=$(find "$stage" -type f -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
size="$((kib / 1024)),$((kib * 10 / 1024 % 10)) MB"
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$stage" -DFILES="$files" -DSIZE="$size" "${signing[@]}" \
    -DOUTFILE="$packages/$package-setup.exe" "$build/app/packaging/windows/installer.nsi"

echo "== $package.msi"
# A GUID from a text, the same for the same text: the product code of a version, the package
# code of a build of one commit.
guid_of() {
    local hash
    hash=$(printf '%s' "$1" | sha256sum | tr 'a-f' 'A-F')
    echo "{${hash:0:8}-${hash:8:4}-4${hash:13:3}-A${hash:17:3}-${hash:20:12}}"
}
# The folder as wixl's directories and components, with ids made from the paths.
id_of() { printf '%s' "$1" | sha256sum | cut -c1-32; }
wxs_files=$build/stage/files.wxi
cp resources/utf8-konverter.ico "$build/stage/"
# msiexec loads the custom action's DLL: signed like the program's.
cp "$running_check" "$build/stage/running-check.dll"
[ -z "${UTF8K_SIGN_PKCS12:-}" ] || scripts/sign-windows.sh "$build/stage/running-check.dll"
{
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Include xmlns="http://schemas.microsoft.com/wix/2006/wi">'
    echo '<Fragment><DirectoryRef Id="INSTALLDIR">'
    wxs_folder() { # folder below the stage ("" for the top)
        local sub=$1 entry name
        while IFS= read -r entry; do
            name=${entry##*/}
            if [ -d "$stage/$sub$name" ]; then
                echo "<Directory Id=\"d$(id_of "$sub$name")\" Name=\"$name\">"
                wxs_folder "$sub$name/"
                echo '</Directory>'
            else
                echo "<Component Id=\"c$(id_of "$sub$name")\" Guid=\"*\" Win64=\"yes\">"
                echo "<File Id=\"f$(id_of "$sub$name")\" Name=\"$name\" Source=\"$package/$sub$name\" KeyPath=\"yes\"/>"
                echo '</Component>'
            fi
        done < <(find "$stage/$sub" -mindepth 1 -maxdepth 1 | LC_ALL=C sort)
    }
    wxs_folder ""
    echo '</DirectoryRef></Fragment>'
    echo '<Fragment><ComponentGroup Id="Files">'
    (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r file; do
        echo "<ComponentRef Id=\"c$(id_of "${file#./}")\"/>"
    done
    echo '</ComponentGroup></Fragment>'
    echo '</Include>'
} >"$wxs_files"
build_msi() { # version, output
    local commit=${UTF8K_SOURCE_COMMIT:-$(git rev-parse HEAD 2>/dev/null || echo "$SOURCE_DATE_EPOCH")}
    # wixl reads its sources by paths relative to the folder it runs in.
    local package_code
    package_code=$(guid_of "$msi_upgrade_code $1 $commit")
    (cd "$build/stage" && wixl -a x64 -D Version="$1" \
        -D ProductCode="$(guid_of "$msi_upgrade_code $1")" -D PackageCode="$package_code" \
        -D Icon=utf8-konverter.ico -D RunningCheck=running-check.dll -D Files=files.wxi \
        -o "$2" "$build/app/packaging/windows/utf8-konverter.wxs")
    # wixl takes neither the package code nor the time from us.
    scripts/msi-summary.py "$2" "$package_code" "$SOURCE_DATE_EPOCH"
    [ -z "${UTF8K_SIGN_PKCS12:-}" ] || scripts/sign-windows.sh "$2"
}
build_msi "$msi_version" "$packages/$package.msi"
# For the checks of an upgrade: the same folder as an older version.
if [ -n "${UTF8K_MSI_OLDER:-}" ]; then
    build_msi 0.9.0 "$UTF8K_MSI_OLDER"
fi

echo "== SHA256SUMS, winget manifests"
(cd "$packages" && sha256sum "$package.zip" "$package-setup.exe" "$package.msi" >SHA256SUMS)
scripts/winget-manifest.sh "$build/app/packaging/windows/package.sh" "$packages"

ls -l "$packages"
