# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# The Debian packages that the scripts install (scripts/lib.sh, install_packages) for each
# part of the work.
# shellcheck shell=bash disable=SC2034
# What building the library and the window needs.
build_packages=(
    cmake ninja-build g++ pkg-config
    libicu-dev
    qt6-base-dev qt6-translations-l10n fonts-wine
)

# What the window needs when it runs: xdg-open, which opens the publisher's web address.
run_packages=(
    xdg-utils
)

# What building Qt for Windows from Debian's qt6-base source needs: the mingw-w64 compilers
# (posix thread model), apt-get source (dpkg-dev), the host's Qt tools, which it runs, and what
# it puts beside: Qt's German texts and, for the offscreen tests, Wine's Tahoma.
qt_windows_packages=(
    cmake ninja-build perl dpkg-dev
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-wine
)

# What cross-building the program for Windows, packing it and checking it under Wine needs on
# top: NSIS, zip, wixl and msitools for the MSI package (python3-olefile for its summary
# information), osslsigncode and openssl for the signatures, 7-Zip, which unpacks the installer
# and the uninstaller for the check of what they carry, Wine, a virtual display, xdotool
# and ImageMagick for the look at the window.
windows_packages=(
    nsis zip unzip p7zip-full wixl msitools python3 python3-olefile osslsigncode openssl
    wine wine64 xvfb x11-utils xdotool imagemagick
)

# What the tests, benchmarks and fuzz targets need on top.
test_packages=(
    # for the checks of the staged install, the .deb (CPack needs file) and the version record
    desktop-file-utils appstream dpkg-dev file binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    # for the checks of the licence information and of the .deb
    reuse lintian
    # for the checks that the C++ sources match .clang-format and that the scripts are sound
    clang-format-14 shellcheck
    # for the window's tests under X11 (the keyboard scheme, the X selection), on a display
    # of their own
    xvfb
)

# What the full benchmark run of bench/run_benchmarks.sh needs on top: /usr/bin/time for the
# peak memory of a process, and Python for the table.
bench_packages=(
    time python3
)

# What resources/make_pictures.py needs to render the scalable icon: rsvg-convert.
picture_packages=(
    librsvg2-bin
)

# What scripts/test-cross.sh needs: the cross compilers, Wine and qemu-user that run the tests,
# GoogleTest's sources (built for each target), what apt-get source unpacks ICU with, and the
# host's compiler and make for the ICU that builds ICU's data for the targets.
cross_packages=(
    cmake ninja-build g++ make
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64
    g++-aarch64-linux-gnu qemu-user
    googletest dpkg-dev libicu-dev
)

# What the cross stage's arm64 program needs on top: Qt's host tools (moc, rcc, uic), which run
# on the build machine, the checks of the .deb and of its staged install, and Debian's archive
# key, which signs the arm64 package lists of the sysroot.
aarch64_window_packages=(
    qt6-base-dev qt6-base-dev-tools desktop-file-utils appstream file lintian xvfb
    debian-archive-keyring
)

# Debian's arm64 packages that the sysroot of the arm64 program is made of (scripts/test-cross.sh,
# aarch64_sysroot), with what they depend on: Qt's libraries and CMake files, the offscreen
# platform and its fonts, and the Tahoma-metric fonts that the window uses.
aarch64_sysroot_packages=(
    qt6-base-dev qt6-qpa-plugins fonts-wine
)
