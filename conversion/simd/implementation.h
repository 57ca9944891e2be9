// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// The implementations of the library's byte work, one for each instruction set. Each lives in
// a namespace of its own (portable, sse2, ssse3, avx2, avx512, neon) and offers its steps under the
// same names; a table gathers them, and the library takes the widest one that this processor runs,
// chosen once. A step does what it does fastest and says how far it got: the caller finishes
// the rest with the portable rules. Internal to the library; the tests run every entry.

#include <cstddef>
#include <span>
#include <string_view>

namespace conversion::simd {

// How far a step got: the input elements it read and the output elements it wrote. The
// input from read on starts a character.
struct Progress
{
    std::size_t read;
    std::size_t written;
};

// The steps of one implementation. Each may stop short of the end of its input.
//
// encodeUtf8: UTF-8 of UTF-16 units, a lone surrogate as U+FFFD; out holds three bytes for
// each unit. decodeUtf8: UTF-16 of UTF-8 bytes, one U+FFFD for each maximal ill-formed
// subpart; out holds one unit for each byte. toAnsi: the code page's byte for each unit, '?'
// where it has none. fromAnsi: the code page's character for each byte. The last two read and
// write one element for each, and return how many they did.
struct Implementation
{
    std::string_view name;
    Progress (*encodeUtf8)(const char16_t *text, std::size_t size, char *out);
    Progress (*decodeUtf8)(const unsigned char *bytes, std::size_t size, char16_t *out);
    std::size_t (*toAnsi)(const char16_t *text, std::size_t size, char *bytes);
    std::size_t (*fromAnsi)(const char *bytes, std::size_t size, char16_t *text);
};

// Every implementation that this processor runs, the portable one first and the widest last.
std::span<const Implementation> supported();

// The one the library takes: the last of supported(), chosen on the first call.
const Implementation &chosen();

// The steps of each implementation, by instruction set: a step that would gain nothing from
// an instruction set is taken from the tier below. Only those built for this kind of processor
// are defined (see CMakeLists.txt).

// Plain C++, one element at a time.
namespace portable {
    Progress encodeUtf8(const char16_t *text, std::size_t size, char *out);
    Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out);
    std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes);
    std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text);
} // namespace portable

// 16 bytes at a time with SSE2, which every x86-64 processor has.
namespace sse2 {
    Progress encodeUtf8(const char16_t *text, std::size_t size, char *out);
    Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out);
    std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes);
    std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text);
} // namespace sse2

// Byte shuffles with SSSE3 (and POPCNT).
namespace ssse3 {
    Progress encodeUtf8(const char16_t *text, std::size_t size, char *out);
    Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out);
    std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes);
    std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text);
} // namespace ssse3

// 32 bytes at a time with AVX2. Its decoder is the SSSE3 one: built for AVX2, the same steps
// measure slower.
namespace avx2 {
    Progress encodeUtf8(const char16_t *text, std::size_t size, char *out);
    std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes);
    std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text);
} // namespace avx2

// 64 bytes at a time with AVX-512 (F and BW), the byte permutes of VBMI, the compress of VBMI2,
// and BMI2.
namespace avx512 {
    Progress encodeUtf8(const char16_t *text, std::size_t size, char *out);
    Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out);
    std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes);
    std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text);
} // namespace avx512

// 16 bytes at a time with NEON, which every aarch64 processor has: its table look-ups,
// narrowing moves, structured loads and stores, and reductions across a vector.
namespace neon {
    Progress encodeUtf8(const char16_t *text, std::size_t size, char *out);
    Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out);
    std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes);
    std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text);
} // namespace neon

} // namespace conversion::simd
