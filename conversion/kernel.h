#pragma once

namespace conversion {

// Which implementation of the byte work runs. Tests compare them with each other on any
// machine; everything else takes Fastest.
enum class Kernel {
    // Plain C++, one unit at a time.
    Portable,
    // 16 bytes at a time with SSE2 on x86-64 (every such processor has it); Portable elsewhere.
    Sse2,
    // The widest this processor runs: SSSE3 where it has it, else Sse2.
    Fastest,
};

} // namespace conversion
