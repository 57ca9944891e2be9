// The one step of the encoder that gains from AVX2: a block that mixes kinds of character
// (surrogate pairs among ASCII and letters of two and three bytes, as in text with emoji)
// works out all 16 units at once instead of eight at a time. Built with AVX2 enabled for this
// file only; the library calls in here only where the processor has it.
#include "conversion/vector_kernels.h"

#ifdef CONVERSION_AVX2_KERNELS
#include "conversion/spread_table.h"

#include <cstdint>
#include <immintrin.h>

namespace conversion::vector {

namespace {

    __m256i lanes16(std::uint16_t value) { return _mm256_set1_epi16(static_cast<short>(value)); }

    __m256i load(const char16_t *from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
    }

    __m256i select(__m256i mask, __m256i whenSet, __m256i otherwise)
    {
        return _mm256_blendv_epi8(otherwise, whenSet, mask);
    }

    // Set lanes for the units above limit, compared without sign.
    __m256i unitsAbove(__m256i units, std::uint16_t limit)
    {
        return _mm256_cmpgt_epi16(_mm256_xor_si256(units, lanes16(0x8000)),
            lanes16(static_cast<std::uint16_t>(limit ^ 0x8000u)));
    }

    // Stores the bytes of four characters, each in a 32-bit lane of words with its count of
    // bytes (0 to 4) in the weighted sum entry. Writes 16 bytes.
    char *spreadFour(__m128i words, std::uint32_t entry, char *out)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
            _mm_shuffle_epi8(words,
                _mm_load_si128(
                    reinterpret_cast<const __m128i *>(spreadTable.shuffle[entry].data()))));
        return out + spreadTable.length[entry];
    }

} // namespace

char *encodeSixteenMixedAvx2(const char16_t *units, char *out)
{
    const __m256i unit = load(units);
    const __m256i next = load(units + 1);
    const __m256i previous = load(units - 1);

    const __m256i tenBits = lanes16(0xFC00);
    const __m256i leadBits = lanes16(0xD800);
    const __m256i trailBits = lanes16(0xDC00);
    const __m256i lead = _mm256_cmpeq_epi16(_mm256_and_si256(unit, tenBits), leadBits);
    const __m256i trail = _mm256_cmpeq_epi16(_mm256_and_si256(unit, tenBits), trailBits);
    const __m256i pair =
        _mm256_and_si256(lead, _mm256_cmpeq_epi16(_mm256_and_si256(next, tenBits), trailBits));
    const __m256i pairedTrail =
        _mm256_and_si256(trail, _mm256_cmpeq_epi16(_mm256_and_si256(previous, tenBits), leadBits));
    const __m256i code = select(_mm256_or_si256(lead, trail), lanes16(0xFFFD), unit);

    // A character below U+10000: one to three bytes of code.
    const __m256i sixBits = lanes16(0x3F);
    const __m256i continuation = lanes16(0x80);
    const __m256i twoOrMore = unitsAbove(code, 0x7F);
    const __m256i threeOrMore = unitsAbove(code, 0x7FF);
    const __m256i low = _mm256_or_si256(_mm256_and_si256(code, sixBits), continuation);
    const __m256i middle =
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(code, 6), sixBits), continuation);
    __m256i first =
        select(twoOrMore, _mm256_or_si256(_mm256_srli_epi16(code, 6), lanes16(0xC0)), code);
    first = select(threeOrMore, _mm256_or_si256(_mm256_srli_epi16(code, 12), lanes16(0xE0)), first);
    __m256i second = select(threeOrMore, middle, low);
    __m256i third = low;

    // A pair: its bits above the lowest ten are those of the lead plus 0x40, the lowest ten
    // those of the trail.
    const __m256i upper = _mm256_add_epi16(_mm256_sub_epi16(unit, leadBits), lanes16(0x40));
    first = select(pair, _mm256_or_si256(_mm256_srli_epi16(upper, 8), lanes16(0xF0)), first);
    second = select(pair,
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(upper, 2), sixBits), continuation),
        second);
    third = select(pair,
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(upper, lanes16(3)), 4),
                            _mm256_and_si256(_mm256_srli_epi16(next, 6), lanes16(0x0F))),
            continuation),
        third);
    const __m256i fourth = _mm256_or_si256(_mm256_and_si256(next, sixBits), continuation);

    const __m256i firstTwo = _mm256_or_si256(first, _mm256_slli_epi16(second, 8));
    const __m256i lastTwo = _mm256_or_si256(third, _mm256_slli_epi16(fourth, 8));

    // The set masks are -1, so subtracting them counts the bytes; a paired trail has none.
    const __m256i counts = _mm256_andnot_si256(pairedTrail,
        _mm256_sub_epi16(
            _mm256_sub_epi16(_mm256_sub_epi16(lanes16(1), twoOrMore), threeOrMore), pair));
    // l0 + 5 l1 in each 32-bit lane, packed to 16 bits, then (l0 + 5 l1) + 25 (l2 + 5 l3):
    // the entries of the groups 0 and 1 in the low half, 2 and 3 in the high one.
    const __m256i byPairs =
        _mm256_madd_epi16(counts, _mm256_set_epi16(5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1));
    const __m256i entries = _mm256_madd_epi16(_mm256_packs_epi32(byPairs, byPairs),
        _mm256_set_epi16(25, 1, 25, 1, 25, 1, 25, 1, 25, 1, 25, 1, 25, 1, 25, 1));
    alignas(32) std::uint32_t entry[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(entry), entries);

    // Interleaved within each half: the words of the units 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i lowWords = _mm256_unpacklo_epi16(firstTwo, lastTwo);
    const __m256i highWords = _mm256_unpackhi_epi16(firstTwo, lastTwo);
    out = spreadFour(_mm256_castsi256_si128(lowWords), entry[0], out);
    out = spreadFour(_mm256_castsi256_si128(highWords), entry[1], out);
    out = spreadFour(_mm256_extracti128_si256(lowWords, 1), entry[4], out);
    return spreadFour(_mm256_extracti128_si256(highWords, 1), entry[5], out);
}

} // namespace conversion::vector
#endif
