# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# What the conversion library needs of the compiler's standard library beyond C++20 itself.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

# The stream factory is guarded by std::mutex, and the tests start std::threads. mingw-w64's
# GCC before 13 has them only in its posix thread model (x86_64-w64-mingw32-g++-posix); the
# win32 model stops here with a clear message instead of failing deep in the build.
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <mutex>
#include <thread>
int main()
{
    std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    return std::thread::hardware_concurrency() > 0 ? 0 : 1;
}
]] UTF8K_HAS_STD_THREADS)
unset(CMAKE_REQUIRED_QUIET)
if(NOT UTF8K_HAS_STD_THREADS)
    message(FATAL_ERROR "The conversion library needs std::mutex and std::thread, which "
        "${CMAKE_CXX_COMPILER} lacks. With mingw-w64, use its posix thread model "
        "(x86_64-w64-mingw32-g++-posix, as cmake/toolchains/x86_64-w64-mingw32.cmake does).")
endif()
