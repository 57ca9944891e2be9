// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// A fuzz target without libFuzzer, for the compilers and processors it does not serve (a cross
// build run under an emulator): the target takes each file of the corpus given, then a fixed
// number of inputs made from them by seeded random changes of the kinds that matter to the
// conversions (bytes that start, continue or break UTF-8 sequences, surrogates and other units
// of UTF-16, runs of ASCII and of other characters that fill whole vector blocks), up to 4096 bytes
// as the fuzz stage allows; most of them grow from the input before. The same seed gives the same
// inputs, so that a failure can be run again. Usage:
//
//     replay [--inputs N] [--seed S] CORPUS_FILE_OR_DIRECTORY...
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

constexpr std::size_t maximumLength = 4096;

// Pieces that the changes put in: ASCII, UTF-8 of each length, ill-formed UTF-8 (overlong
// forms, encoded surrogates, values past U+10FFFF, cut sequences, lone continuation bytes),
// and UTF-16 units, as little-endian pairs of bytes, of each kind.
const std::string_view pieces[] = { "a", " ", "\x7F", "\xC3\xA4", "\xDF\xBF", "\xE2\x82\xAC",
    "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
    "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
    "\xF5\x80", "\xFF", "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98",
    std::string_view("a\0", 2), std::string_view("\xE4\0", 2), "\x00\x01", "\xAC\x20", "\x00\x4E",
    "\x3D\xD8", "\x00\xDE", "\x3D\xD8\x00\xDE", "\x00\xDE\x3D\xD8", "\xFF\xFF", "\x78\x01",
    "\x81\x00", "\x9D\x00" };

Input pieceBytes(std::string_view piece) { return { piece.begin(), piece.end() }; }

// A run of well-formed characters of one UTF-8 length, two to four bytes, as a script's text
// gives them, so that the blocks of such text are reached.
Input runOfCharacters(std::mt19937 &random)
{
    Input run;
    const auto length = 2 + random() % 3;
    for (std::size_t count = 1 + random() % 120; count > 0; --count) {
        auto code = static_cast<std::uint32_t>(random());
        if (length == 2) {
            code = 0x80 + code % 0x780;
            run.push_back(static_cast<std::uint8_t>(0xC0 | code >> 6));
        } else if (length == 3) {
            code = 0x800 + code % 0xF000;
            if (code >= 0xD800)
                code += 0x800;
            run.push_back(static_cast<std::uint8_t>(0xE0 | code >> 12));
            run.push_back(static_cast<std::uint8_t>(0x80 | (code >> 6 & 0x3F)));
        } else {
            code = 0x10000 + code % 0x100000;
            run.push_back(static_cast<std::uint8_t>(0xF0 | code >> 18));
            run.push_back(static_cast<std::uint8_t>(0x80 | (code >> 12 & 0x3F)));
            run.push_back(static_cast<std::uint8_t>(0x80 | (code >> 6 & 0x3F)));
        }
        run.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    }
    return run;
}

// One seeded change of an input: a piece put in, a stretch of ASCII or of other characters, a
// byte replaced, a stretch cut out or repeated, or a stretch of another input spliced in.
void change(Input &input, const std::vector<Input> &corpus, std::mt19937 &random)
{
    const auto at = [&](std::size_t size) {
        return size == 0 ? std::size_t { 0 } : static_cast<std::size_t>(random() % (size + 1));
    };
    switch (random() % 7) {
    case 0: {
        const Input piece = pieceBytes(pieces[random() % std::size(pieces)]);
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at(input.size())), piece.begin(),
            piece.end());
        break;
    }
    case 1: {
        const std::size_t length = 1 + random() % 80;
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at(input.size())), length,
            static_cast<std::uint8_t>('a' + random() % 26));
        break;
    }
    case 2: {
        const Input run = runOfCharacters(random);
        input.insert(
            input.begin() + static_cast<std::ptrdiff_t>(at(input.size())), run.begin(), run.end());
        break;
    }
    case 3:
        if (!input.empty())
            input[random() % input.size()] = static_cast<std::uint8_t>(random());
        break;
    case 4:
        if (!input.empty()) {
            const std::size_t from = random() % input.size();
            const std::size_t length = std::min<std::size_t>(input.size() - from, random() % 64);
            input.erase(input.begin() + static_cast<std::ptrdiff_t>(from),
                input.begin() + static_cast<std::ptrdiff_t>(from + length));
        }
        break;
    case 5:
        if (!input.empty()) {
            const std::size_t from = random() % input.size();
            const std::size_t length = std::min<std::size_t>(input.size() - from, random() % 64);
            const Input copy(input.begin() + static_cast<std::ptrdiff_t>(from),
                input.begin() + static_cast<std::ptrdiff_t>(from + length));
            for (std::size_t repeat = random() % 8; repeat > 0; --repeat)
                input.insert(input.end(), copy.begin(), copy.end());
        }
        break;
    default: {
        const Input &other = corpus[random() % corpus.size()];
        if (!other.empty()) {
            const std::size_t from = random() % other.size();
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at(input.size())),
                other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        }
        break;
    }
    }
    if (input.size() > maximumLength)
        input.resize(maximumLength);
}

bool readFile(const std::filesystem::path &path, std::vector<Input> &corpus)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    corpus.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (corpus.back().size() > maximumLength)
        corpus.back().resize(maximumLength);
    return true;
}

bool number(std::string_view text, unsigned long &value)
{
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc {};
}

} // namespace

int main(int argc, char **argv)
{
    unsigned long inputs = 1000;
    unsigned long seed = 1;
    std::vector<Input> corpus;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if ((argument == "--inputs" || argument == "--seed") && index + 1 < argc) {
            if (!number(argv[++index], argument == "--inputs" ? inputs : seed)) {
                std::fprintf(stderr, "not a number: %s\n", argv[index]);
                return 2;
            }
            continue;
        }
        std::error_code error;
        if (std::filesystem::is_directory(argument, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::directory_iterator(argument))
                files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto &file : files) {
                if (!readFile(file, corpus)) {
                    std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
                    return 2;
                }
            }
        } else if (!readFile(argument, corpus)) {
            std::fprintf(stderr, "cannot read %s\n", argv[index]);
            return 2;
        }
    }
    if (corpus.empty())
        corpus.emplace_back();

    for (const Input &input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());
    // Most inputs grow from the one before, so that their lengths reach the longest.
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    Input input;
    std::size_t bytes = 0;
    for (unsigned long count = 0; count < inputs; ++count) {
        if (random() % 16 == 0)
            input = corpus[random() % corpus.size()];
        for (std::size_t changes = 1 + random() % 24; changes > 0; --changes)
            change(input, corpus, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        bytes += input.size();
    }
    std::printf("%zu corpus inputs and %lu changed ones (%zu bytes), seed %lu: every one as the "
                "target requires\n",
        corpus.size(), inputs, bytes, seed);
    return 0;
}
