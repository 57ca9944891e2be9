# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Debian's hardening for the optimised builds on Linux: the flags of dpkg-buildflags with every
# hardening feature on (fortified functions, stack protector, relro, bindnow, PIE), or the same
# flags spelled out where dpkg-buildflags is missing. The optimisation level and the debug
# information stay the build type's. Included by the top-level project only: a project that
# pulls in the library keeps its own flags.
#
# UTF8K_HARDENING: AUTO (on for a Release or RelWithDebInfo build with GCC or Clang on Linux,
# unless CMAKE_CXX_FLAGS asks for a sanitizer), ON or OFF.
include_guard(GLOBAL)

set(UTF8K_HARDENING AUTO CACHE STRING "Debian's hardening flags: AUTO, ON or OFF")
set_property(CACHE UTF8K_HARDENING PROPERTY STRINGS AUTO ON OFF)

set(utf8k_hardening ${UTF8K_HARDENING})
if(utf8k_hardening STREQUAL "AUTO")
    set(utf8k_hardening OFF)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$"
            AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
            AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        set(utf8k_hardening ON)
    endif()
endif()

if(utf8k_hardening)
    find_program(UTF8K_DPKG_BUILDFLAGS dpkg-buildflags)
    mark_as_advanced(UTF8K_DPKG_BUILDFLAGS)
    # dpkg-buildflags answers for the machine it runs on, or for the Debian architecture that
    # a cross build's toolchain file names (UTF8K_DEBIAN_ARCHITECTURE); any other cross build
    # takes the flags below, which every target architecture's compiler knows.
    set(utf8k_host_architecture "")
    if(CMAKE_CROSSCOMPILING AND UTF8K_DEBIAN_ARCHITECTURE)
        set(utf8k_host_architecture "DEB_HOST_ARCH=${UTF8K_DEBIAN_ARCHITECTURE}")
    endif()
    if(UTF8K_DPKG_BUILDFLAGS AND (NOT CMAKE_CROSSCOMPILING OR utf8k_host_architecture))
        foreach(variable IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
            # Run from the source folder, whose path -ffile-prefix-map then takes out of the
            # binaries.
            execute_process(
                COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${utf8k_host_architecture} "${UTF8K_DPKG_BUILDFLAGS}" --get ${variable}
                WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
            separate_arguments(flags UNIX_COMMAND "${flags}")
            list(FILTER flags EXCLUDE REGEX "^-O|^-g")
            set(utf8k_hardening_${variable} ${flags})
        endforeach()
        set(utf8k_hardening_source "dpkg-buildflags")
    else()
        set(utf8k_hardening_CPPFLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
        set(utf8k_hardening_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
        set(utf8k_hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
        set(utf8k_hardening_source "built-in flags")
    endif()
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:CXX>:${utf8k_hardening_CPPFLAGS};${utf8k_hardening_CXXFLAGS}>")
    add_link_options(${utf8k_hardening_LDFLAGS})
    # Position-independent executables, with -pie at the link.
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    list(JOIN utf8k_hardening_CPPFLAGS " " cppflags)
    list(JOIN utf8k_hardening_CXXFLAGS " " cxxflags)
    list(JOIN utf8k_hardening_LDFLAGS " " ldflags)
    message(STATUS "Hardening (${utf8k_hardening_source}): ${cppflags} ${cxxflags} ${ldflags}")
endif()
