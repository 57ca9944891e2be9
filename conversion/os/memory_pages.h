// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <string>

// How the library's buffers get their memory from the system. Internal to the library.
namespace conversion::memory {

// Asks the system to back the whole huge pages inside a buffer of several MiB with huge pages
// when they are first written: one fault then brings 2 MiB instead of 4 KiB. Call it before the
// first write. Does nothing for smaller buffers or where the system has no such pages.
void adviseHugePages(void *data, std::size_t size);

// Each thread keeps the byte buffer of its last conversion, when it is no larger than a few
// MiB, for the next one: that one then writes into memory that is mapped and likely cached,
// instead of asking the system for fresh pages. takeSpareBytes returns it empty (with its
// capacity), or an empty string where none is kept; keepSpareBytes keeps the larger of the
// buffer given and the one kept.
std::string takeSpareBytes();
void keepSpareBytes(std::string &&bytes);

} // namespace conversion::memory
