#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds the conversion library and its tests for 64-bit Windows (mingw-w64) and for aarch64
# Linux, with warnings as errors, and runs the tests under Wine and under qemu-user.
#
# Debian has no Windows or aarch64 build of GoogleTest and ICU (the tests' oracle): they are
# built here from Debian's own sources, once per version and options, and kept in
# the cache (scripts/lib.sh), so that later runs only build the project; their output goes to a
# log file beside each.
# Usage: scripts/test-cross.sh [windows] [aarch64]   (both when none is named)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib.sh
install_packages "${cross_packages[@]}"

cache=$UTF8K_CACHE_DIR
mkdir -p "$cache"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(windows aarch64)

# Recipe of the dependency builds below: raise it when a change of this script changes what
# they produce, so that cached builds are made again.
recipe=3

# A short hash of everything that shapes a build: the options, the compiler, the recipe.
options_hash() {
    local compiler=$1
    shift
    { echo "$recipe"; printf '%s\n' "$@"; "$compiler" --version | head -n 1; } \
        | sha256sum | cut -c 1-12
}

# Debian's icu source package of the version installed for the host, unpacked with its
# patches; prints the directory that holds ICU's configure.
icu_source() {
    local version=$1
    local directory="$cache/sources/icu-$version"
    if [ ! -f "$directory/.complete" ]; then
        deb_src_entries icu >&2
        rm -rf "$directory" "$directory.download" "$directory.log"
        mkdir -p "$directory.download"
        (cd "$directory.download" \
            && logged "$directory.log" apt-get source -q --download-only "icu=$version")
        logged "$directory.log" dpkg-source -x "$directory.download"/icu_*.dsc "$directory"
        rm -rf "$directory.download"
        touch "$directory/.complete"
    fi
    echo "$directory/source"
}

icu_options=(--enable-static --disable-shared --disable-tests --disable-samples --disable-extras
    --disable-layoutex --disable-icuio --with-data-packaging=static)

# ICU for the build machine: its tools turn ICU's data into the target's data library. The
# build tree itself is what a cross build needs.
host_icu() {
    local version
    version=$(package_version libicu-dev)
    local directory
    directory="$cache/host-icu-$version-$(options_hash g++ "${icu_options[@]}")"
    if [ ! -f "$directory/.complete" ]; then
        local source
        source=$(icu_source "$version")
        echo "== ICU $version for the build machine" >&2
        rm -rf "$directory" "$directory.log"
        mkdir -p "$directory"
        (cd "$directory" && logged "$directory.log" env CC=gcc CXX=g++ \
            "$source/configure" "${icu_options[@]}" \
            && logged "$directory.log" make -j "$jobs")
        # The cross builds run its tools: the objects and the data's intermediate files
        # (130 MB) are not needed again.
        rm -rf "$directory/data/out/tmp"
        find "$directory" -name '*.o' -delete
        touch "$directory/.complete"
    fi
    echo "$directory"
}

# ICU for a target triplet, installed below the printed prefix.
target_icu() {
    local triplet=$1 cc=$2 cxx=$3
    local version
    version=$(package_version libicu-dev)
    local prefix
    prefix="$cache/$triplet-icu-$version-$(options_hash "$cxx" "${icu_options[@]}")"
    if [ ! -f "$prefix/.complete" ]; then
        local source host
        source=$(icu_source "$version")
        host=$(host_icu)
        echo "== ICU $version for $triplet" >&2
        rm -rf "$prefix" "$prefix.build" "$prefix.log"
        mkdir -p "$prefix.build"
        # Only the common library and the data: the tests use nothing of ICU's i18n library.
        mkdir -p "$prefix.build/lib" "$prefix.build/bin" "$prefix/bin"
        (cd "$prefix.build" \
            && logged "$prefix.log" env CC="$cc" CXX="$cxx" "$source/configure" --host="$triplet" \
                --with-cross-build="$host" --prefix="$prefix" --disable-tools "${icu_options[@]}" \
            && logged "$prefix.log" make -j "$jobs" -C common \
            && logged "$prefix.log" make -j "$jobs" -C data \
            && logged "$prefix.log" make -C common install \
            && logged "$prefix.log" make -C data install)
        # For Windows, ICU installs its static data library into bin, as sicudt.a.
        if [ -f "$prefix/bin/sicudt.a" ]; then
            mv "$prefix/bin/sicudt.a" "$prefix/lib/libsicudt.a"
        fi
        rm -rf "${prefix:?}/bin"
        rm -rf "$prefix.build"
        touch "$prefix/.complete"
    fi
    echo "$prefix"
}

# GoogleTest for a target, from the sources of Debian's googletest package.
target_googletest() {
    local triplet=$1 toolchain=$2 cxx=$3
    local version
    version=$(package_version googletest)
    local options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF)
    local prefix
    prefix="$cache/$triplet-googletest-$version-$(options_hash "$cxx" "${options[@]}")"
    if [ ! -f "$prefix/.complete" ]; then
        echo "== GoogleTest $version for $triplet" >&2
        rm -rf "$prefix" "$prefix.build" "$prefix.log"
        logged "$prefix.log" cmake -S /usr/src/googletest -B "$prefix.build" -G Ninja -Wno-dev \
            -DCMAKE_TOOLCHAIN_FILE="$root/$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
            "${options[@]}"
        logged "$prefix.log" cmake --build "$prefix.build" -j "$jobs"
        logged "$prefix.log" cmake --install "$prefix.build"
        rm -rf "$prefix.build"
        touch "$prefix/.complete"
    fi
    echo "$prefix"
}

# Configures, builds and tests the library for one target; the tests run through the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR.
build_and_test() {
    local name=$1 triplet=$2 toolchain=$3 cc=$4 cxx=$5
    shift 5
    local googletest icu
    googletest=$(target_googletest "$triplet" "$toolchain" "$cxx")
    icu=$(target_icu "$triplet" "$cc" "$cxx")
    echo "== Library and tests for $triplet (warnings are errors), run under ${name}"
    local icu_options=()
    if [ -f "$icu/lib/libsicuuc.a" ]; then
        # ICU's static libraries for Windows carry an s in their names, which FindICU expects
        # of MSVC builds only, and their users must not take ICU's functions for DLL imports.
        icu_options=(-DICU_UC_LIBRARY_RELEASE="$icu/lib/libsicuuc.a"
            -DICU_DATA_LIBRARY_RELEASE="$icu/lib/libsicudt.a"
            -DCMAKE_CXX_FLAGS=-DU_STATIC_IMPLEMENTATION)
    fi
    # Built anew, the dependencies stand elsewhere: CMake then forgets what it found before.
    local fresh=()
    if [ "$(cat "build/cross-$name/dependencies" 2>/dev/null)" != "$googletest;$icu" ]; then
        fresh=(--fresh)
    fi
    # The dependencies stand outside the toolchain's root, where it looks for the target's
    # libraries: they become roots of their own.
    cmake "${fresh[@]}" -S . -B "build/cross-$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/$toolchain" -DCMAKE_FIND_ROOT_PATH="$googletest;$icu" \
        -DICU_ROOT="$icu" "${icu_options[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DUTF8K_BUILD_WINDOW=OFF -DUTF8K_BUILD_BENCHMARKS=OFF >/dev/null
    echo "$googletest;$icu" >"build/cross-$name/dependencies"
    cmake --build "build/cross-$name" -j "$jobs"
    ctest --test-dir "build/cross-$name" --output-on-failure -j "$jobs" "$@"
}

for target in "${targets[@]}"; do
    case $target in
    windows)
        use_wine
        # One wineserver stands by for the whole run, since every test is a Wine process of
        # its own, with Wine's own services started once beside it. Started by the first test
        # instead, they would hold on to that test's output until the server ends. Both go
        # when the script ends.
        "$wineserver" -p
        trap '"$wineserver" -k 2>/dev/null || true' EXIT
        "$wine" cmd.exe /c exit >/dev/null 2>&1 </dev/null
        # Now and then a Wine process fails to start (no output at all): such a test runs once
        # more, and fails when it fails again.
        build_and_test wine x86_64-w64-mingw32 cmake/toolchains/x86_64-w64-mingw32.cmake \
            x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix --repeat until-pass:2
        # The test programs carry their runtime: they import no DLL of the compiler's.
        if x86_64-w64-mingw32-objdump -p build/cross-wine/tests/conversion/conversion_tests.exe \
            | grep -Ei 'DLL Name: *(libstdc\+\+|libgcc|libwinpthread)'; then
            echo "conversion_tests.exe needs the compiler's DLLs" >&2
            exit 1
        fi
        "$wineserver" -k
        trap - EXIT
        ;;
    aarch64)
        # qemu-user runs the tests as a process of its own: a limit on the address space then
        # limits the emulator rather than the test, and a test program cannot start itself
        # afresh without the kernel's binfmt_misc. The memory-limit tests run on x86-64 only.
        echo "Not run under qemu: the tests under a memory limit (Utf8*UnderMemoryLimit)"
        build_and_test qemu aarch64-linux-gnu cmake/toolchains/aarch64-linux-gnu.cmake \
            aarch64-linux-gnu-gcc aarch64-linux-gnu-g++ -E 'UnderMemoryLimit'
        ;;
    *)
        echo "unknown target: $target (windows or aarch64)" >&2
        exit 2
        ;;
    esac
done
echo "Cross tests passed: ${targets[*]}."
