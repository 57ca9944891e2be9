// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Runs one routine once on a text of the given kind and size, for a peak memory measurement
// of the whole process: conversion_peak encode|decode|icu-encode|icu-decode KIND MEBIBYTES.
// The size is that of the plain text in UTF-16; decoding starts from its UTF-8 form.
#include "bench_texts.h"
#include "conversion/utf8_conversion.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char **argv)
{
    bench_texts::Kind kind {};
    if (argc != 4 || !bench_texts::kindOf(argv[2], kind)) {
        std::fprintf(
            stderr, "usage: %s encode|decode|icu-encode|icu-decode KIND MEBIBYTES\n", argv[0]);
        return 2;
    }
    const std::string_view routine = argv[1];
    const auto units = std::strtoull(argv[3], nullptr, 10) << 19;
    const bool fromForm = routine == "decode" || routine == "icu-decode";
    std::u16string input = bench_texts::makeText(kind, units, fromForm);

    std::u16string output;
    if (routine == "encode")
        output = conversion::UTF8_Encode(std::move(input));
    else if (routine == "decode")
        output = conversion::UTF8_Decode(std::move(input));
    else if (routine == "icu-encode")
        output = bench_texts::IcuPipeline().encode(input);
    else if (routine == "icu-decode")
        output = bench_texts::IcuPipeline().decode(input);
    else
        return 2;
    std::printf("%zu\n", output.size());
    return 0;
}
