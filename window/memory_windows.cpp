// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/memory.h"

namespace window {

// The Windows heap has no such settings to make.
void keepFreedMemoryForTexts() noexcept { }

} // namespace window
