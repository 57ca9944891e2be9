# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT

# 64-bit ARM Linux with Debian's cross GCC; tests run under qemu-user with the target's
# libraries from Debian's multiarch packages.
#
# UTF8K_TARGET_ROOT (a cache variable, or the environment variable of that name) names a root of
# Debian's arm64 packages unpacked (scripts/test-cross.sh makes one in the cache) for what the
# cross compiler's own root lacks: Qt and the libraries it links. Qt's tools (moc, rcc, uic)
# are then the build machine's, and the tests run under qemu with that root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The architecture's name in Debian's packages.
set(UTF8K_DEBIAN_ARCHITECTURE arm64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if(NOT DEFINED UTF8K_TARGET_ROOT AND DEFINED ENV{UTF8K_TARGET_ROOT})
    set(UTF8K_TARGET_ROOT "$ENV{UTF8K_TARGET_ROOT}")
endif()
set(UTF8K_TARGET_ROOT "${UTF8K_TARGET_ROOT}" CACHE PATH
    "A root of Debian's arm64 packages unpacked, with Qt (empty: none)")
# The checks of the compiler read this file again, in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTF8K_TARGET_ROOT)
set(utf8k_runtime_root /usr/aarch64-linux-gnu)
if(UTF8K_TARGET_ROOT)
    if(NOT EXISTS "${UTF8K_TARGET_ROOT}/usr/lib/aarch64-linux-gnu")
        message(FATAL_ERROR "UTF8K_TARGET_ROOT=${UTF8K_TARGET_ROOT} holds no arm64 libraries")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH "${UTF8K_TARGET_ROOT}")
    # The libraries that Qt's libraries need in turn are looked up there at the link.
    foreach(kind IN ITEMS EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT
            " -Wl,-rpath-link,${UTF8K_TARGET_ROOT}/usr/lib/aarch64-linux-gnu"
            " -Wl,-rpath-link,${UTF8K_TARGET_ROOT}/lib/aarch64-linux-gnu")
    endforeach()
    # pkg-config finds the target's libraries only.
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "${UTF8K_TARGET_ROOT}")
    set(ENV{PKG_CONFIG_LIBDIR}
        "${UTF8K_TARGET_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${UTF8K_TARGET_ROOT}/usr/share/pkgconfig")
    # The build machine's Qt, of the same version, brings the tools.
    cmake_host_system_information(RESULT utf8k_host_processor QUERY OS_PLATFORM)
    set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt")
    set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${utf8k_host_processor}-linux-gnu/cmake" CACHE PATH
        "The CMake files of the build machine's Qt")
    set(utf8k_runtime_root "${UTF8K_TARGET_ROOT}")
    # qemu looks for a file below its root before the machine's own in most calls of the
    # system, but not in access(), with which Qt looks for its plugins' folder.
    set(utf8k_runtime_environment
        -E "QT_PLUGIN_PATH=${UTF8K_TARGET_ROOT}/usr/lib/aarch64-linux-gnu/qt6/plugins")
endif()

find_program(UTF8K_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(UTF8K_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${UTF8K_QEMU};-L;${utf8k_runtime_root}"
        ${utf8k_runtime_environment})
endif()
