// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How the conversions write their output. Internal to the library.
namespace conversion::transcode {

// The most input elements that go through one piece where the output is written in pieces.
inline constexpr std::size_t pieceLength = 4096;

// Appends the conversion of input to out, growing out once. convert(first, size, target)
// converts size elements from first, writes at most perElement elements for each of them, and
// returns one past the last element it wrote.
//
// With C++23's resize_and_overwrite the output is written straight into out. Without it the
// input goes in pieces through a buffer on the stack that stays in the fastest cache, so that
// out is still written only once; pieceOf(rest) gives the length of the next piece, at most
// pieceLength, and must cut no character in two.
template <std::size_t perElement, typename Out, typename In, typename Convert, typename PieceOf>
void appendConverted(std::basic_string<Out> &out, std::basic_string_view<In> input, Convert convert,
    [[maybe_unused]] PieceOf pieceOf)
{
    const std::size_t start = out.size();
    const std::size_t most = perElement * input.size();
#if defined(__cpp_lib_string_resize_and_overwrite)
    out.resize_and_overwrite(start + most, [&](Out *data, std::size_t) {
        return static_cast<std::size_t>(convert(input.data(), input.size(), data + start) - data);
    });
#else
    // Capacity that no element reaches costs no memory.
    out.reserve(start + most);
    Out buffer[perElement * pieceLength];
    while (!input.empty()) {
        const std::size_t length = pieceOf(input);
        out.append(
            buffer, static_cast<std::size_t>(convert(input.data(), length, buffer) - buffer));
        input.remove_prefix(length);
    }
#endif
}

// Appends at most most elements to out, made piece by piece by next(target): it writes the next
// piece at target, at most pieceMost elements, and returns one past the last element it wrote,
// or null where nothing is left. With resize_and_overwrite the pieces go straight into out;
// without it through a buffer on the stack.
template <std::size_t pieceMost, typename Out, typename Next>
void appendPieces(std::basic_string<Out> &out, std::size_t most, Next next)
{
    const std::size_t start = out.size();
#if defined(__cpp_lib_string_resize_and_overwrite)
    out.resize_and_overwrite(start + most, [&](Out *data, std::size_t) {
        Out *end = data + start;
        while (Out *const after = next(end))
            end = after;
        return static_cast<std::size_t>(end - data);
    });
#else
    out.reserve(start + most);
    Out buffer[pieceMost];
    while (Out *const after = next(buffer))
        out.append(buffer, static_cast<std::size_t>(after - buffer));
#endif
}

} // namespace conversion::transcode
