# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT

# 64-bit Windows with Debian's mingw-w64 GCC, posix thread model (std::thread and std::mutex
# need it). The programs run under Wine where a test runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Dependencies built for Windows are found below CMAKE_PREFIX_PATH or CMAKE_FIND_ROOT_PATH;
# the tools that run during the build come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime is linked in, so that the program and the DLLs built with this file (Qt among them)
# need no mingw DLLs beside them. DLLs carry no time of their link (in the header and in the
# table of their exports, where strip leaves it), so that two builds of them give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# wine64 itself, not the wrapper that asks for a 32-bit Wine on every run.
find_program(UTF8K_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(UTF8K_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${UTF8K_WINE}")
endif()
