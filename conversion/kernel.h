// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

namespace conversion {

// Which implementation of the byte work runs. Tests compare them with each other on any
// machine; everything else takes Fastest.
enum class Kernel {
    // Plain C++, one unit at a time.
    Portable,
    // 16 bytes at a time with SSE2 on x86-64 (every such processor has it); Portable elsewhere.
    Sse2,
    // The SSSE3 kernels where this processor has SSSE3, else Sse2.
    Ssse3,
    // The widest this processor runs: the encoder with AVX2 where it has it, then Ssse3.
    Fastest,
};

} // namespace conversion
