#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds the conversion library and its tests for 64-bit Windows (mingw-w64) and for aarch64
# Linux, with warnings as errors, and runs the tests under Wine and under qemu-user; builds the
# program for aarch64 Linux against Debian's arm64 Qt, runs its window tests under qemu-user and
# makes and checks its .deb (aarch64-window).
#
# Debian has no Windows or aarch64 build of GoogleTest and ICU (the tests' oracle): they are
# built here from Debian's own sources, once per version and options, and kept in
# the cache (scripts/lib.sh), so that later runs only build the project; their output goes to a
# log file beside each.
# Debian's arm64 Qt is not installed on the machine: its packages are unpacked into a root of
# their own in the cache (aarch64_sysroot), which touches neither the machine's dpkg nor its
# amd64 Qt.
# Usage: scripts/test-cross.sh [windows] [aarch64] [aarch64-window]   (all when none is named)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib.sh
install_packages "${cross_packages[@]}"

cache=$UTF8K_CACHE_DIR
mkdir -p "$cache"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(windows aarch64 aarch64-window)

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

# Packages of the arm64 sysroot that neither the build nor the tests under qemu use: programs
# and interpreters, the arm64 Qt's own tools (the build machine's run instead) and Mesa's
# hardware drivers with the LLVM they load.
sysroot_unused='^(dpkg|debconf|tar|perl|perl-base|perl-modules-.*|libperl.*|python3.*|libpython3.*|sysvinit-utils|lsb-base|qt6-base-dev-tools|qmake6-bin|icu-devtools|libllvm.*|libz3-.*|libgl1-mesa-dri)$'

# A root of Debian's arm64 packages for the arm64 program, in the cache, made without touching
# the machine's own dpkg: apt-get, with lists, cache and an empty dpkg status of its own, resolves
# aarch64_sysroot_packages with everything they depend on from the machine's Debian archives and
# downloads it; dpkg-deb unpacks each package into the root. Beside it, in var/lib/dpkg, a dpkg
# database of what was unpacked, with the packages' symbols and shlibs files, from which
# dpkg-shlibdeps takes the .deb's dependencies (DPKG_ADMINDIR). Its file lists name the files
# where they lie, below the root; a copied cache gets them renamed. Keyed by the version of the
# build machine's Qt, whose tools build against it, and by a recipe of its own: raise it when
# a change here changes what the root holds. Prints the root.
sysroot_recipe=1
aarch64_sysroot() {
    local version
    version=$(package_version qt6-base-dev)
    local sysroot
    sysroot="$cache/aarch64-sysroot-$version-$(
        { echo "$sysroot_recipe"; printf '%s\n' "${aarch64_sysroot_packages[@]}" "$sysroot_unused"; } \
            | sha256sum | cut -c 1-12)"
    local admin=$sysroot/var/lib/dpkg
    if [ -f "$sysroot/.complete" ]; then
        # Moved with the cache: the file lists name the old place.
        local before
        before=$(cat "$sysroot/.complete")
        if [ "$before" != "$sysroot" ]; then
            find "$admin/info" -name '*.list' -exec sed -i "s|^$before/|$sysroot/|" {} +
            echo "$sysroot" >"$sysroot/.complete"
        fi
        echo "$sysroot"
        return 0
    fi
    echo "== Debian's arm64 Qt $version and what it needs, unpacked into $sysroot" >&2
    rm -rf "$sysroot" "$sysroot.apt" "$sysroot.log"
    local apt=$sysroot.apt
    mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/preferences"
    : >"$apt/status"
    # The machine's Debian archives, suites and components, for arm64. apt-get knows a list's
    # origin from its Release file: without package lists on the machine it updates them first.
    local attempt
    for attempt in 1 2; do
        # shellcheck disable=SC2016 # apt-get's own fields
        apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
            'Created-By: Packages' 'Origin: Debian' | sort -u \
            | sed 's|^|deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] |' \
                >"$apt/sources.list"
        if [ -s "$apt/sources.list" ] || [ "$attempt" -eq 2 ]; then break; fi
        apt_update
    done
    if [ ! -s "$apt/sources.list" ]; then
        echo "no Debian archive among the machine's apt sources (apt-get indextargets)" >&2
        return 1
    fi
    local options=(-q -o APT::Architecture=arm64 -o APT::Architectures::=arm64
        -o Dir::State="$apt" -o Dir::State::Lists="$apt/lists" -o Dir::State::status="$apt/status"
        -o Dir::Cache="$apt" -o Dir::Cache::archives="$apt/archives"
        -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/parts"
        -o Dir::Etc::Preferences="$apt/preferences/none"
        -o Dir::Etc::PreferencesParts="$apt/preferences" -o Debug::NoLocking=1
        -o APT::Sandbox::User="$(id -un)")
    logged "$sysroot.log" apt-get "${options[@]}" update
    logged "$sysroot.log" apt-get "${options[@]}" install --download-only --no-install-recommends \
        -y "${aarch64_sysroot_packages[@]}"
    local qt
    qt=$(find "$apt/archives" -name 'libqt6core6_*_arm64.deb' -printf '%f\n' | cut -d _ -f 2)
    # moc's and rcc's output fits the libraries of their own upstream version; Debian's
    # revisions (security fixes) may differ.
    qt=${qt//%3a/:}
    if [ -z "$qt" ] || [ "${qt%-*}" != "${version%-*}" ]; then
        echo "Debian's arm64 Qt is ${qt:-missing}, the build machine's $version: their tools and" \
            "libraries must be of one upstream version (apt-get upgrade qt6-base-dev)" >&2
        return 1
    fi
    mkdir -p "$admin/info" "$admin/updates"
    # The database's format 1 names the files of a foreign Multi-Arch: same package with its
    # architecture.
    printf 'amd64\narm64\n' >"$admin/arch"
    echo 1 >"$admin/info/format"
    : >"$admin/status"
    local deb package control
    control=$(mktemp -d)
    for deb in "$apt"/archives/*.deb; do
        package=$(dpkg-deb -f "$deb" Package)
        if grep -Eq "$sysroot_unused" <<<"$package"; then
            continue
        fi
        logged "$sysroot.log" dpkg-deb -x "$deb" "$sysroot"
        local name=$package
        [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] && name=$package:arm64
        # The root's /lib, /bin and /sbin are links into /usr, as on Debian's machines since
        # bookworm: a file in /lib is listed in both places, so that dpkg finds it by either.
        dpkg-deb -c "$deb" | awk -v root="$sysroot" '{
                sub(/ (->|link to) .*$/, ""); path = substr($0, index($0, " ./") + 2); sub(/\/$/, "", path)
                if (path == "") next
                print root path
                if (path ~ /^\/(lib|bin|sbin)\//) print root "/usr" path
            }' >"$admin/info/$name.list"
        rm -rf "${control:?}"/*
        dpkg-deb -e "$deb" "$control"
        local file
        for file in symbols shlibs; do
            [ ! -f "$control/$file" ] || cp "$control/$file" "$admin/info/$name.$file"
        done
        { dpkg-deb -f "$deb"; echo 'Status: install ok installed'; echo; } >>"$admin/status"
    done
    rm -rf "$control"
    # Manual pages, translations and documentation serve nothing here; the copyright files stay,
    # since the window shows Qt's.
    rm -rf "$sysroot/usr/share/man" "$sysroot/usr/share/locale" "$sysroot/usr/share/info"
    find "$sysroot/usr/share/doc" -type f ! -name copyright -delete
    local folder
    for folder in bin sbin lib; do
        if [ -d "$sysroot/$folder" ] && [ ! -L "$sysroot/$folder" ]; then
            mkdir -p "$sysroot/usr/$folder"
            cp -a "$sysroot/$folder/." "$sysroot/usr/$folder/"
            rm -rf "${sysroot:?}/$folder"
        fi
        ln -sfn "usr/$folder" "$sysroot/$folder"
    done
    # fontconfig's settings as the configuration of fontconfig-config makes them by Debian's
    # defaults (slight hinting, no bitmap fonts), which unpacking alone leaves out: the window's
    # letters have the widths they have on a Debian desktop.
    local setting
    for setting in 10-hinting-slight.conf 70-no-bitmaps.conf; do
        ln -sfn "../../../usr/share/fontconfig/conf.avail/$setting" \
            "$sysroot/etc/fonts/conf.d/$setting"
    done
    # Links that name their target from the root of the arm64 machine point into the root.
    local link target
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        if [[ $target == /* ]]; then
            ln -sfnr "$sysroot$target" "$link"
        fi
    done < <(find "$sysroot" -type l -print0)
    rm -rf "$apt"
    echo "$sysroot" >"$sysroot/.complete"
    echo "$sysroot"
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

# Builds the program for aarch64 against Debian's arm64 Qt (aarch64_sysroot), runs the window's
# tests and the packaging checks under qemu, and leaves the arm64 .deb in
# build/cross-aarch64-window/packages, checked with lintian --pedantic.
build_and_test_window() {
    install_packages "${aarch64_window_packages[@]}"
    local sysroot build=build/cross-aarch64-window
    sysroot=$(aarch64_sysroot)
    echo "== The program for aarch64 with Debian's arm64 Qt (warnings are errors), its window" \
        "tests and its .deb, run under qemu"
    local fresh=()
    if [ "$(cat "$build/dependencies" 2>/dev/null)" != "$sysroot" ]; then
        fresh=(--fresh)
    fi
    cmake "${fresh[@]}" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
        -DUTF8K_TARGET_ROOT="$sysroot" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DUTF8K_BUILD_LIBRARY_TESTS=OFF -DUTF8K_BUILD_BENCHMARKS=OFF >/dev/null
    echo "$sysroot" >"$build/dependencies"
    cmake --build "$build" -j "$jobs"
    # As for the library's tests: a limit on the address space would limit qemu rather than the
    # window, and the test starts itself afresh, which takes the kernel's binfmt_misc.
    echo "Not run under qemu: the window under a memory limit (memory_limit_tests)"
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -E '^memory_limit_tests$'
    rm -rf "$build/packages"
    cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >/dev/null
    ls "$build"/packages/*.deb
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
    aarch64-window)
        build_and_test_window
        ;;
    *)
        echo "unknown target: $target (windows, aarch64 or aarch64-window)" >&2
        exit 2
        ;;
    esac
done
echo "Cross tests passed: ${targets[*]}."
