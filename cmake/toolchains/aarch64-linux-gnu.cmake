# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT

# 64-bit ARM Linux with Debian's cross GCC; tests run under qemu-user with the target's
# libraries from Debian's multiarch packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(UTF8K_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(UTF8K_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${UTF8K_QEMU};-L;/usr/aarch64-linux-gnu")
endif()
