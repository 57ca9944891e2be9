#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds Qt for 64-bit Windows from Debian's qt6-base source with mingw-w64, only the parts the
# converter window needs, and installs it to a cache outside the work tree, keyed by the Qt
# version and a hash of the build options, so that later runs reuse it. Prints the path of the
# installed Qt on its last line of output; with --prefix it prints only that path, building
# nothing.
#
# QT_WINDOWS_JOBS sets the number of build jobs (default JOBS, or as many as there are cores);
# UTF8K_CACHE_DIR the cache (default ${XDG_CACHE_HOME:-$HOME/.cache}/utf8-konverter). The
# build's output goes to a log file beside the installed Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib.sh
# To stderr, so that --prefix prints nothing but the path.
install_packages "${qt_windows_packages[@]}" >&2

jobs=${QT_WINDOWS_JOBS:-$jobs}
cache=$UTF8K_CACHE_DIR
toolchain=$root/cmake/toolchains/x86_64-w64-mingw32.cmake

# The Qt built here must be the version of the host's tools (moc, rcc, uic), which it runs.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)

# Everything the window does not need stays out: fewer DLLs to ship, a shorter build.
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
    -DINPUT_opengl=no -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_sql_sqlite=OFF -DFEATURE_testlib_selfcover=OFF
    -DFEATURE_zstd=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF
    # Debian leaves out the Wintab header (its licence permits no changes): no tablet events.
    -DFEATURE_tabletevent=OFF
    -DQT_QPA_DEFAULT_PLATFORM=windows
)
# The compiler writes the folder of the build where Qt names its own sources (__FILE__ in its
# warnings and checks); it writes a fixed name instead, so that Qt's DLLs hold no path of the
# machine that built them and are the same bytes from every cache. BUILD stands for the folder.
path_flags='-ffile-prefix-map=BUILD=qt-build'
# The Debian revision and the toolchain file count as options too.
key=$(printf '%s\n' "$host_version" "${options[@]}" "$path_flags" | cat - "$toolchain" |
    sha256sum | cut -c1-12)
version=${host_version%%+*}
prefix=$cache/qt-$version-mingw64-$key
if [ "${1:-}" = --prefix ]; then
    echo "$prefix"
    exit 0
fi

# Qt's German texts come from Debian's qt6-translations-l10n, into Qt's translations folder,
# where QLibraryInfo (and so the window and its tests) looks for them. The offscreen platform,
# which the tests use, reads its fonts from lib/fonts: there it finds the regular Tahoma of
# Debian's fonts-wine, alone, as the window's tests on Linux do (the bold file of fonts-wine
# draws regular weight; without it, Qt emboldens the bold captions itself).
add_translations() {
    if [ ! -f "$prefix/translations/qtbase_de.qm" ]; then
        mkdir -p "$prefix/translations"
        cp /usr/share/qt6/translations/qtbase_de.qm "$prefix/translations/"
    fi
    if [ ! -L "$prefix/lib/fonts/tahoma.ttf" ]; then
        rm -rf "$prefix/lib/fonts"
        mkdir -p "$prefix/lib/fonts"
        ln -s /usr/share/wine/fonts/tahoma.ttf "$prefix/lib/fonts/tahoma.ttf"
    fi
}

# One build at a time in the cache: a second run waits for the first one's Qt.
mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9

if [ -f "$prefix/.complete" ]; then
    add_translations
    echo "Qt for Windows from the cache: $prefix"
    echo "$prefix"
    exit 0
fi

deb_src_entries qt6-base

work=$prefix.build
log=$prefix.log
rm -rf "$work" "$prefix" "$log"
mkdir -p "$work"
cd "$work"
started=$SECONDS
echo "Building Qt for Windows with $jobs jobs (QT_WINDOWS_JOBS; log: $log)"
# The source of the host's version, so that the tools and the libraries match.
logged "$log" apt-get source -q --only-source "qt6-base=$host_version"
source_dir=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)

logged "$log" cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="${path_flags/BUILD/$work}" -DCMAKE_CXX_FLAGS="${path_flags/BUILD/$work}" \
    "${options[@]}"
logged "$log" cmake --build "$work/build" -j "$jobs"
logged "$log" cmake --install "$work/build"
# The version of the source and the options, for the licence notes of the packages.
{
    echo "qt6-base $host_version (Debian source package), built with:"
    printf '  %s\n' "${options[@]}"
    echo "  C and C++ flags: $path_flags, BUILD the folder of the build"
} >"$prefix/BUILD-INFO.txt"
mkdir -p "$prefix/licenses"
cp "$source_dir"/LICENSES/* "$prefix/licenses/"
cp "$source_dir/debian/copyright" "$prefix/licenses/debian-copyright"
add_translations
touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "Qt for Windows built in $((SECONDS - started)) s: $prefix"
echo "$prefix"
