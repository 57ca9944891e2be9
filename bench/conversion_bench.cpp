// Throughput of UTF8_Encode and UTF8_Decode on German prose, by size of the text.
#include "conversion/utf8_conversion.h"

#include <benchmark/benchmark.h>

namespace {

// German prose with about 2.5 % umlauts and sharp s, size code units long.
std::u16string germanProse(std::size_t size)
{
    static constexpr std::u16string_view sentence =
        u"Die Stra\u00DFe f\u00FChrt \u00FCber die gr\u00FCne Br\u00FCcke, wo M\u00E4dchen "
        u"und Jungen am Ufer des gro\u00DFen Flusses spielen, w\u00E4hrend die alten "
        u"M\u00E4nner im Schatten der B\u00E4ume sitzen und von fr\u00FCheren Zeiten "
        u"erz\u00E4hlen. ";
    std::u16string text;
    text.reserve(size);
    while (text.size() < size)
        text.append(sentence.substr(0, std::min(sentence.size(), size - text.size())));
    return text;
}

std::size_t sizeOf(const benchmark::State &state)
{
    return static_cast<std::size_t>(state.range(0)) / sizeof(char16_t);
}

void encodeGermanProse(benchmark::State &state)
{
    const std::u16string text = germanProse(sizeOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(conversion::UTF8_Encode(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void decodeGermanProse(benchmark::State &state)
{
    const std::u16string form = conversion::UTF8_Encode(germanProse(sizeOf(state)));
    for (auto _ : state)
        benchmark::DoNotOptimize(conversion::UTF8_Decode(form));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The argument is the size of the plain text in UTF-16 bytes.
BENCHMARK(encodeGermanProse)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeGermanProse)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
