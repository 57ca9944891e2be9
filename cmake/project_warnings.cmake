# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Warnings shared by every target of this project; linked PRIVATE so that a project
# pulling us in with add_subdirectory keeps its own flags.
if(NOT TARGET project_warnings)
    add_library(project_warnings INTERFACE)
    if(MSVC)
        target_compile_options(project_warnings INTERFACE /W4 /permissive- /utf-8)
    else()
        target_compile_options(project_warnings INTERFACE
            -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
    endif()
endif()
