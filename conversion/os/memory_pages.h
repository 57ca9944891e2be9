// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>

// How the library's buffers get their memory from the system. Internal to the library.
namespace conversion::memory {

// Asks the system to back the whole huge pages inside a buffer of several MiB with huge pages
// when they are first written: one fault then brings 2 MiB instead of 4 KiB. Call it before the
// first write. Does nothing for smaller buffers or where the system has no such pages.
void adviseHugePages(void *data, std::size_t size);

} // namespace conversion::memory
