// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// Kernels for instruction sets beyond SSE2, chosen at run time. Internal to the library.

#include "conversion/kernel.h"

#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CONVERSION_SSE2 1
#endif

// Keeps a function out of line where inlining it costs more than the call.
#if defined(__GNUC__) || defined(__clang__)
#define CONVERSION_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define CONVERSION_NOINLINE __declspec(noinline)
#else
#define CONVERSION_NOINLINE
#endif

namespace conversion::vector {

// Whether this processor runs the SSSE3 kernels, which count bits with POPCNT as well (and they
// are built in, with CONVERSION_SSSE3_KERNELS defined; only then do the kernels below exist).
bool hasSsse3();
// Whether it runs the AVX2 steps as well (built in beside the SSSE3 kernels).
bool hasAvx2();

// Whether the given choice of kernel takes the AVX2 kernels here, and whether it takes the
// SSSE3 ones where a step has no AVX2 kernel. Defined out of line, in a file built for every
// processor.
bool takesAvx2(Kernel kernel);
bool takesSsse3(Kernel kernel);

// Writes the UTF-8 encoding of the text to out, which holds at least its utf8Length bytes, and
// returns the end of what it wrote.
char *encodeUtf8Ssse3(const char16_t *text, std::size_t size, char *out);
// The same, with the blocks that mix kinds of character encoded by encodeSixteenMixedAvx2.
char *encodeUtf8Avx2(const char16_t *text, std::size_t size, char *out);

// Encodes 16 units of any kind, as the encoder does them, and returns the end of what it
// wrote: a surrogate pair is written at its lead, a lone surrogate becomes U+FFFD. Reads the
// unit before and the one after the block, and needs room for 16 bytes past the start of
// each group of four units.
char *encodeSixteenMixedAvx2(const char16_t *units, char *out);

// Writes 32 units of ASCII as their bytes and returns true; returns false, and writes nothing,
// where one of them is not ASCII.
bool encodeThirtyTwoAsciiAvx2(const char16_t *units, char *out);

// Decodes UTF-8 like transcode::decodeUtf8 into out, which holds at least size units, and
// returns the number of units written.
std::size_t decodeUtf8Ssse3(const unsigned char *bytes, std::size_t size, char16_t *out);

// Writes the Windows-1252 byte of each unit to bytes, '?' for a unit that the code page lacks,
// for as many whole blocks of 16 units as size holds, and returns the number of units done.
std::size_t toAnsiSsse3(const char16_t *text, std::size_t size, char *bytes);
// The same, 32 units at a time, then 16.
std::size_t toAnsiAvx2(const char16_t *text, std::size_t size, char *bytes);

// Writes the Windows-1252 character of each byte to text, which holds size units.
void fromAnsiSsse3(const char *bytes, std::size_t size, char16_t *text);
// The same, 32 bytes at a time.
void fromAnsiAvx2(const char *bytes, std::size_t size, char16_t *text);

#ifdef CONVERSION_SSE2
// A mask of the bytes 0x80 to 0x9F, the only ones whose character is not their own number:
// adding 0xE0 moves exactly them to 0x60..0x7F, the signed bytes above 0x5F.
inline __m128i upperControlBytes(__m128i bytes)
{
    return _mm_cmpgt_epi8(
        _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_set1_epi8(0x5F));
}
#endif

} // namespace conversion::vector
