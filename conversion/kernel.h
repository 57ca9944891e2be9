#pragma once

namespace conversion {

// Which implementation of the byte work runs. Vector takes 16 bytes at a time with SSE2 on
// x86-64 and is the same as Portable on other processors; Portable is plain C++ and exists so
// that tests can check both against each other on any machine.
enum class Kernel { Portable, Vector };

} // namespace conversion
