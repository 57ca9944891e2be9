// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The NEON implementation, for every aarch64 processor: its table look-ups (TBL and TBX, over
// one or two vectors) pack the UTF-8 bytes of a block, gather the units of a decoded block and
// find the characters and bytes of the code page; its structured loads and stores (LD2, LD3,
// ST2, ST3) split units and sequences into their bytes and interleave the bytes of a block's
// characters; its reductions across a vector (UMAXV, UMINV) tell a block of one kind at once.
#include "conversion/rules/utf8_steps.h"
#include "conversion/rules/windows_1252.h"
#include "conversion/simd/implementation.h"
#include "conversion/simd/shuffle_tables.h"

#include <algorithm>
#include <arm_neon.h>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace conversion::simd::neon {

namespace {

    inline uint16x8_t load16(const char16_t *from)
    {
        return vld1q_u16(reinterpret_cast<const std::uint16_t *>(from));
    }

    inline uint8x16_t table(const std::array<std::uint8_t, 16> &entries)
    {
        return vld1q_u8(entries.data());
    }

    // The two halves of a table of 32 bytes, for the look-ups over two vectors.
    inline uint8x16x2_t table(const std::array<std::uint8_t, 16> (&halves)[2])
    {
        return { { vld1q_u8(halves[0].data()), vld1q_u8(halves[1].data()) } };
    }

    // One bit for each set lane of a mask of eight 16-bit lanes, lane 0 the lowest.
    inline unsigned bitsOf(uint16x8_t mask)
    {
        constexpr std::uint16_t weights[8] = { 1, 2, 4, 8, 16, 32, 64, 128 };
        return vaddvq_u16(vandq_u16(mask, vld1q_u16(weights)));
    }

    // One bit for each set lane of a mask of 16 bytes, by pairwise adds: those of lanes 0 to 7
    // in the first byte of the result, lane 0 the lowest, those of lanes 8 to 15 in the second.
    inline uint8x8_t bitsOfHalves(uint8x16_t mask)
    {
        constexpr std::uint8_t weights[16] = { 1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64,
            128 };
        uint8x16_t bits = vandq_u8(mask, vld1q_u8(weights));
        bits = vpaddq_u8(bits, bits);
        bits = vpaddq_u8(bits, bits);
        bits = vpaddq_u8(bits, bits);
        return vget_low_u8(bits);
    }

    // Whether any lane of a mask of bytes is set.
    inline bool any(uint8x16_t mask) { return vmaxvq_u8(mask) != 0; }

    // ---- UTF-16 to UTF-8 ----

    // Eight units below U+0800 as one or two bytes each. Writes 16 bytes.
    void encodeEightBelow800(uint16x8_t units, char *&out)
    {
        // Two bytes in each 16-bit lane: 110xxxxx from the upper five bits, then 10xxxxxx from
        // the lower six; an ASCII unit keeps its lane and only its low byte is taken.
        const uint16x8_t twoBytes = vorrq_u16(
            vorrq_u16(vshrq_n_u16(units, 6), vandq_u16(vshlq_n_u16(units, 8), vdupq_n_u16(0x3F00))),
            vdupq_n_u16(0x80C0));
        const uint16x8_t multiByte = vcgtq_u16(units, vdupq_n_u16(0x7F));
        const uint16x8_t words = vbslq_u16(multiByte, twoBytes, units);
        const unsigned nonAscii = bitsOf(multiByte);
        vst1q_u8(reinterpret_cast<std::uint8_t *>(out),
            vqtbl1q_u8(vreinterpretq_u8_u16(words), table(packTable.shuffle[nonAscii])));
        out += packTable.length[nonAscii];
    }

    // Whether any of 16 units is a surrogate: those from U+D800 to U+DFFF are the ones below
    // 0x800 once 0xD800 is taken off.
    inline bool hasSurrogate(uint16x8_t first, uint16x8_t second)
    {
        const uint16x8_t base = vdupq_n_u16(0xD800);
        return vminvq_u16(vminq_u16(vsubq_u16(first, base), vsubq_u16(second, base))) < 0x800;
    }

    // Sixteen units from U+0800 on, none of them a surrogate, as three bytes each: 1110xxxx
    // from the upper four bits, then 10xxxxxx twice, interleaved by the store. Writes 48 bytes.
    void encodeSixteenAbove800(uint16x8_t first, uint16x8_t second, char *&out)
    {
        const uint8x16_t sixBits = vdupq_n_u8(0x3F);
        const uint8x16_t continuation = vdupq_n_u8(0x80);
        const uint8x16_t low = vuzp1q_u8(vreinterpretq_u8_u16(first), vreinterpretq_u8_u16(second));
        const uint8x16_t high =
            vuzp2q_u8(vreinterpretq_u8_u16(first), vreinterpretq_u8_u16(second));
        const uint8x16_t middle = vshrn_high_n_u16(vshrn_n_u16(first, 6), second, 6);
        const uint8x16x3_t bytes = { {
            vorrq_u8(vshrq_n_u8(high, 4), vdupq_n_u8(0xE0)),
            vorrq_u8(vandq_u8(middle, sixBits), continuation),
            vorrq_u8(vandq_u8(low, sixBits), continuation),
        } };
        vst3q_u8(reinterpret_cast<std::uint8_t *>(out), bytes);
        out += 48;
    }

    // Four characters in 32-bit lanes, each lane's count of bytes in an entry of the spread
    // table: the bytes packed at out, and out moved past them. Writes 16 bytes.
    void spreadFour(uint16x8_t words, unsigned entry, char *&out)
    {
        vst1q_u8(reinterpret_cast<std::uint8_t *>(out),
            vqtbl1q_u8(vreinterpretq_u8_u16(words), table(spreadTable.shuffle[entry])));
        out += spreadTable.length[entry];
    }

    // Eight units in 16-bit lanes, with the unit before and after each: a pair is written at
    // its lead as four bytes and its trail writes none; a lone surrogate becomes U+FFFD. Each
    // unit's bytes are worked out in 16-bit lanes, one byte of them per vector, and put
    // together into 32-bit words at the end. Writes up to 32 bytes.
    inline void encodeEightMixed(uint16x8_t units, uint16x8_t next, uint16x8_t previous, char *&out)
    {
        const uint16x8_t tenBits = vdupq_n_u16(0xFC00);
        const uint16x8_t leadBits = vdupq_n_u16(0xD800);
        const uint16x8_t trailBits = vdupq_n_u16(0xDC00);
        const uint16x8_t lead = vceqq_u16(vandq_u16(units, tenBits), leadBits);
        const uint16x8_t trail = vceqq_u16(vandq_u16(units, tenBits), trailBits);
        const uint16x8_t pair = vandq_u16(lead, vceqq_u16(vandq_u16(next, tenBits), trailBits));
        const uint16x8_t pairedTrail =
            vandq_u16(trail, vceqq_u16(vandq_u16(previous, tenBits), leadBits));
        const uint16x8_t code = vbslq_u16(vorrq_u16(lead, trail), vdupq_n_u16(0xFFFD), units);

        // A character below U+10000: one to three bytes of code.
        const uint16x8_t sixBits = vdupq_n_u16(0x3F);
        const uint16x8_t continuation = vdupq_n_u16(0x80);
        const uint16x8_t twoOrMore = vcgtq_u16(code, vdupq_n_u16(0x7F));
        const uint16x8_t threeOrMore = vcgtq_u16(code, vdupq_n_u16(0x7FF));
        const uint16x8_t low = vorrq_u16(vandq_u16(code, sixBits), continuation);
        const uint16x8_t middle = vorrq_u16(vandq_u16(vshrq_n_u16(code, 6), sixBits), continuation);
        uint16x8_t first =
            vbslq_u16(twoOrMore, vorrq_u16(vshrq_n_u16(code, 6), vdupq_n_u16(0xC0)), code);
        first = vbslq_u16(threeOrMore, vorrq_u16(vshrq_n_u16(code, 12), vdupq_n_u16(0xE0)), first);
        uint16x8_t second = vbslq_u16(threeOrMore, middle, low);
        uint16x8_t third = low;

        // A pair: its bits above the lowest ten are those of the lead plus 0x40, the lowest
        // ten those of the trail.
        const uint16x8_t upper = vaddq_u16(vsubq_u16(units, leadBits), vdupq_n_u16(0x40));
        first = vbslq_u16(pair, vorrq_u16(vshrq_n_u16(upper, 8), vdupq_n_u16(0xF0)), first);
        second = vbslq_u16(
            pair, vorrq_u16(vandq_u16(vshrq_n_u16(upper, 2), sixBits), continuation), second);
        third = vbslq_u16(pair,
            vorrq_u16(vorrq_u16(vshlq_n_u16(vandq_u16(upper, vdupq_n_u16(3)), 4),
                          vandq_u16(vshrq_n_u16(next, 6), vdupq_n_u16(0x0F))),
                continuation),
            third);
        const uint16x8_t fourth = vorrq_u16(vandq_u16(next, sixBits), continuation);

        const uint16x8_t firstTwo = vsliq_n_u16(first, second, 8);
        const uint16x8_t lastTwo = vsliq_n_u16(third, fourth, 8);

        // The set masks are all ones, so subtracting them counts the bytes; a paired trail has
        // none. Each group of four counts as l0 + 5 l1 + 25 l2 + 125 l3, summed by pairwise adds.
        const uint16x8_t counts =
            vbicq_u16(vsubq_u16(vsubq_u16(vsubq_u16(vdupq_n_u16(1), twoOrMore), threeOrMore), pair),
                pairedTrail);
        constexpr std::uint16_t weights[8] = { 1, 5, 25, 125, 1, 5, 25, 125 };
        const uint16x8_t weighted = vmulq_u16(counts, vld1q_u16(weights));
        const uint16x8_t sums = vpaddq_u16(weighted, weighted);
        const uint16x8_t entries = vpaddq_u16(sums, sums);
        spreadFour(vzip1q_u16(firstTwo, lastTwo), vgetq_lane_u16(entries, 0), out);
        spreadFour(vzip2q_u16(firstTwo, lastTwo), vgetq_lane_u16(entries, 1), out);
    }

    // Where a stretch of blocks ended.
    struct Stretch
    {
        std::size_t index;
        char *out;
        // Whether it ended by the end given, not before a block near the end of the text that
        // is left to the unit-by-unit encoder.
        bool whole;
    };

    // Encodes blocks of 16 units from index while they end by end. With asciiRuns, a block
    // of ASCII is followed by the run of ASCII after it, 32 units at a time.
    //
    // The output holds at least one byte per unit still to come, so a full store of 16 bytes
    // fits wherever 16 units remain, and n bytes more where n more units remain.
    template <bool asciiRuns>
    Stretch encodeStretch(
        const char16_t *text, std::size_t size, std::size_t index, std::size_t end, char *out)
    {
        while (index + 16 <= end) {
            const uint16x8_t first = load16(text + index);
            const uint16x8_t second = load16(text + index + 8);
            const std::uint16_t highest = vmaxvq_u16(vmaxq_u16(first, second));
            if (highest < 0x80) {
                vst1q_u8(reinterpret_cast<std::uint8_t *>(out),
                    vuzp1q_u8(vreinterpretq_u8_u16(first), vreinterpretq_u8_u16(second)));
                out += 16;
                index += 16;
                while (asciiRuns && index + 32 <= end) {
                    const uint16x8x4_t run =
                        vld1q_u16_x4(reinterpret_cast<const std::uint16_t *>(text + index));
                    if (vmaxvq_u16(vmaxq_u16(
                            vmaxq_u16(run.val[0], run.val[1]), vmaxq_u16(run.val[2], run.val[3])))
                        >= 0x80)
                        break;
                    const uint8x16x2_t bytes = { {
                        vuzp1q_u8(
                            vreinterpretq_u8_u16(run.val[0]), vreinterpretq_u8_u16(run.val[1])),
                        vuzp1q_u8(
                            vreinterpretq_u8_u16(run.val[2]), vreinterpretq_u8_u16(run.val[3])),
                    } };
                    vst1q_u8_x2(reinterpret_cast<std::uint8_t *>(out), bytes);
                    out += 32;
                    index += 32;
                }
                continue;
            }
            if (highest < 0x800 && index + 24 <= size) {
                encodeEightBelow800(first, out);
                encodeEightBelow800(second, out);
            } else if (vminvq_u16(vminq_u16(first, second)) >= 0x800
                && !hasSurrogate(first, second)) {
                encodeSixteenAbove800(first, second, out);
            } else if (index > 0 && index + 32 <= size) {
                // Each group of four leaves at least 16 units, so 15 bytes, after its start.
                for (std::size_t half = index; half < index + 16; half += 8)
                    encodeEightMixed(
                        load16(text + half), load16(text + half + 1), load16(text + half - 1), out);
            } else if (index + 19 <= size) {
                rules::encodeMixed(text, index, out);
            } else {
                return { index, out, false };
            }
            index += 16;
        }
        return { index, out, true };
    }

    // Encodes blocks of 16 units while enough remain and says how far it got. A stretch of a
    // few hundred units that was all ASCII is taken as the start of more: the next one runs
    // through ASCII 32 units at a time. Elsewhere, as in German prose, where such runs are
    // short, looking for them costs more than it gains.
    Progress encodeBlocks(const char16_t *text, std::size_t size, char *out)
    {
        char *const begin = out;
        constexpr std::size_t stretchLength = 256;
        bool ascii = false;
        std::size_t index = 0;
        while (index + 16 <= size) {
            const std::size_t stretchEnd = std::min(size, index + stretchLength);
            const Stretch stretch = ascii
                ? encodeStretch<true>(text, size, index, stretchEnd, out)
                : encodeStretch<false>(text, size, index, stretchEnd, out);
            ascii = static_cast<std::size_t>(stretch.out - out) == stretch.index - index;
            index = stretch.index;
            out = stretch.out;
            if (!stretch.whole)
                break;
        }
        return { rules::afterWrittenPair(text, index), static_cast<std::size_t>(out - begin) };
    }

    // ---- UTF-8 to UTF-16 ----

    // Stores 16 bytes as 16 units, each byte with a zero byte above it.
    inline void widen(uint8x16_t block, char16_t *out)
    {
        vst2q_u8(
            reinterpret_cast<std::uint8_t *>(out), (uint8x16x2_t { { block, vdupq_n_u8(0) } }));
    }

    // Stores the lanes of the units whose bits are set in keep at out and moves out past them,
    // as many as count says.
    inline void gatherEight(uint8x16_t units, unsigned keep, unsigned count, char16_t *&out)
    {
        vst1q_u8(reinterpret_cast<std::uint8_t *>(out),
            vqtbl1q_u8(units, table(gatherTable.shuffle[keep])));
        out += count;
    }

    // The units of a decoded block, their low and high bytes at the byte that starts each
    // sequence (and for a pair of surrogates, the trail's at the sequence's second byte),
    // gathered at out: all but those at the bytes that hold none and at the last open bytes,
    // whose sequence goes on beyond the block. Returns the bytes decoded.
    inline std::size_t gatherUnits(
        uint8x16_t low, uint8x16_t high, uint8x16_t none, std::size_t open, char16_t *&out)
    {
        static constexpr std::uint8_t lastLanes[4][16] = { {},
            { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF },
            { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF },
            { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF } };
        const uint8x16_t kept = vmvnq_u8(vorrq_u8(none, vld1q_u8(lastLanes[open])));
        // The bits of the kept units of each half, and by the count of bits in each byte, how
        // many they are.
        const uint8x8_t keep = bitsOfHalves(kept);
        const uint8x8_t counts = vcnt_u8(keep);
        gatherEight(vzip1q_u8(low, high), vget_lane_u8(keep, 0), vget_lane_u8(counts, 0), out);
        gatherEight(vzip2q_u8(low, high), vget_lane_u8(keep, 1), vget_lane_u8(counts, 1), out);
        return 16 - open;
    }

    // A block of 16 bytes that starts a sequence and holds only ASCII and sequences of two to
    // four bytes, none of them ill-formed, gives their units, and returns the number of bytes
    // decoded: 16, or fewer where the last sequence goes on beyond the block. Any other block
    // is left alone and 0 returned. Writes up to 16 units.
    //
    // Each byte's unit is worked out as if a sequence started there, from the byte and the two
    // after it; the units of the bytes that start one are gathered.
    std::size_t decodeMultiByteBlock(uint8x16_t block, char16_t *&out)
    {
        // A sequence or two among ASCII go faster one by one.
        if (vaddvq_u8(vshrq_n_u8(block, 7)) < 6)
            return 0;
        const uint8x16_t zero = vdupq_n_u8(0);
        const uint8x16_t ascii = vcltq_u8(block, vdupq_n_u8(0x80));
        const uint8x16_t continuation =
            vceqq_u8(vandq_u8(block, vdupq_n_u8(0xC0)), vdupq_n_u8(0x80));
        const uint8x16_t lead2 = vcltq_u8(vsubq_u8(block, vdupq_n_u8(0xC2)), vdupq_n_u8(0x1E));
        const uint8x16_t lead3 = vceqq_u8(vandq_u8(block, vdupq_n_u8(0xF0)), vdupq_n_u8(0xE0));
        const uint8x16_t next = vextq_u8(block, zero, 1);
        if (vmaxvq_u8(block) < 0xE0) {
            // Two-byte sequences alone among ASCII, as in Cyrillic, Greek, Hebrew or Arabic
            // text, take less.
            if (any(vorrq_u8(vmvnq_u8(vorrq_u8(vorrq_u8(ascii, continuation), lead2)),
                    veorq_u8(continuation, vextq_u8(zero, lead2, 15)))))
                return 0;
            const std::size_t open = vgetq_lane_u8(lead2, 15) != 0 ? 1 : 0;
            return gatherUnits(vbslq_u8(lead2, vsliq_n_u8(next, block, 6), block),
                vandq_u8(lead2, vandq_u8(vshrq_n_u8(block, 2), vdupq_n_u8(0x07))), continuation,
                open, out);
        }
        const uint8x16_t lead4 = vcltq_u8(vsubq_u8(block, vdupq_n_u8(0xF0)), vdupq_n_u8(0x05));
        const uint8x16_t lead3Or4 = vorrq_u8(lead3, lead4);
        const uint8x16_t lead = vorrq_u8(lead2, lead3Or4);
        const uint8x16_t afterNext = vextq_u8(block, zero, 2);
        // Every byte is one of these kinds (no C0, C1 or F5..FF), a continuation byte stands
        // exactly where a lead before it asks for one, and no sequence is an overlong form (E0
        // with a second byte below A0, F0 below 90), a surrogate (ED above 9F) or past U+10FFFF
        // (F4 above 8F). The last byte's second byte lies beyond the block: its sequence is
        // left for later.
        constexpr std::uint8_t allButLast[16] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0 };
        const uint8x16_t wanted =
            vorrq_u8(vorrq_u8(vextq_u8(zero, lead, 15), vextq_u8(zero, lead3Or4, 14)),
                vextq_u8(zero, lead4, 13));
        const auto secondBelow = [&](std::uint8_t leadByte, std::uint8_t limit) {
            return vandq_u8(
                vceqq_u8(block, vdupq_n_u8(leadByte)), vcltq_u8(next, vdupq_n_u8(limit)));
        };
        const auto secondAbove = [&](std::uint8_t leadByte, std::uint8_t limit) {
            return vandq_u8(
                vceqq_u8(block, vdupq_n_u8(leadByte)), vcgtq_u8(next, vdupq_n_u8(limit)));
        };
        const uint8x16_t outOfRange =
            vorrq_u8(vorrq_u8(secondBelow(0xE0, 0xA0), secondAbove(0xED, 0x9F)),
                vorrq_u8(secondBelow(0xF0, 0x90), secondAbove(0xF4, 0x8F)));
        const uint8x16_t wrong =
            vorrq_u8(vorrq_u8(vmvnq_u8(vorrq_u8(vorrq_u8(ascii, continuation), lead)),
                         veorq_u8(continuation, wanted)),
                vandq_u8(outOfRange, vld1q_u8(allButLast)));
        if (any(wrong))
            return 0;
        // The sequences that go on beyond the block: a lead as the last byte, a lead of three
        // or four bytes before it, or one of four bytes before that.
        const std::size_t open = vgetq_lane_u8(lead, 15) != 0 ? 1
            : vgetq_lane_u8(lead3Or4, 14) != 0                ? 2
            : vgetq_lane_u8(lead4, 13) != 0                   ? 3
                                                              : 0;

        // Each unit's low and high byte: a two-byte lead gives its lowest two bits above the
        // continuation's six and its next three bits as the high byte; a three-byte lead its
        // four bits above the second byte's upper four, whose lowest two go above the last
        // byte's six. A four-byte lead gives the lead surrogate, 0xD800 plus the character's
        // bits above the lowest ten less 0x40, and its second byte the trail surrogate, 0xDC00
        // plus the lowest ten, which it works out as a three-byte lead its lowest 12 bits.
        const uint8x16_t trail = vextq_u8(zero, lead4, 15);
        const uint8x16_t lastTwelve = vsliq_n_u8(afterNext, next, 6);
        const uint8x16_t upperLow =
            vorrq_u8(vshlq_n_u8(next, 2), vandq_u8(vshrq_n_u8(afterNext, 4), vdupq_n_u8(0x03)));
        const uint8x16_t upperHigh =
            vaddq_u8(vandq_u8(block, vdupq_n_u8(0x07)), vcltq_u8(upperLow, vdupq_n_u8(0x40)));
        const uint8x16_t low = vbslq_u8(lead2, vsliq_n_u8(next, block, 6),
            vbslq_u8(vorrq_u8(lead3, trail), lastTwelve,
                vbslq_u8(lead4, vsubq_u8(upperLow, vdupq_n_u8(0x40)), block)));
        const uint8x16_t high = vorrq_u8(
            vorrq_u8(vandq_u8(lead2, vandq_u8(vshrq_n_u8(block, 2), vdupq_n_u8(0x07))),
                vandq_u8(
                    lead3, vsliq_n_u8(vandq_u8(vshrq_n_u8(next, 2), vdupq_n_u8(0x0F)), block, 4))),
            vorrq_u8(vandq_u8(lead4, vorrq_u8(upperHigh, vdupq_n_u8(0xD8))),
                vandq_u8(trail,
                    vorrq_u8(vandq_u8(vshrq_n_u8(next, 2), vdupq_n_u8(0x03)), vdupq_n_u8(0xDC)))));
        return gatherUnits(low, high, vbicq_u8(continuation, trail), open, out);
    }

    // Sixteen three-byte sequences in the 48 bytes from bytes, as in Chinese or Japanese text
    // without spaces, give their 16 units at out, and true; any other bytes are left alone and
    // false returned. The structured load takes each sequence's first, second and last bytes
    // into a vector of their own, and the structured store interleaves the units' low and high
    // bytes.
    bool decodeSixteenThreeByte(const unsigned char *bytes, char16_t *out)
    {
        const uint8x16x3_t sequences = vld3q_u8(bytes);
        const uint8x16_t lead = sequences.val[0];
        const uint8x16_t second = sequences.val[1];
        const uint8x16_t last = sequences.val[2];
        // Leads E0..EF and continuation bytes 80..BF, which 0x80 flipped makes the bytes below
        // 0x40; after E0 the second byte is at least A0 (no overlong form), after ED at most 9F
        // (no surrogate).
        const uint8x16_t continuationBit = vdupq_n_u8(0x80);
        const uint8x16_t notContinuation =
            vcgeq_u8(vmaxq_u8(veorq_u8(second, continuationBit), veorq_u8(last, continuationBit)),
                vdupq_n_u8(0x40));
        const uint8x16_t notLead =
            vmvnq_u8(vceqq_u8(vandq_u8(lead, vdupq_n_u8(0xF0)), vdupq_n_u8(0xE0)));
        const uint8x16_t overlong =
            vandq_u8(vceqq_u8(lead, vdupq_n_u8(0xE0)), vcltq_u8(second, vdupq_n_u8(0xA0)));
        const uint8x16_t surrogate =
            vandq_u8(vceqq_u8(lead, vdupq_n_u8(0xED)), vcgtq_u8(second, vdupq_n_u8(0x9F)));
        const uint8x16_t wrong =
            vorrq_u8(vorrq_u8(notContinuation, notLead), vorrq_u8(overlong, surrogate));
        if (any(wrong))
            return false;
        // The low byte: the second byte's lowest two bits above the last byte's six; the high
        // byte: the lead's four below the second byte's next four.
        const uint8x16x2_t units = { {
            vsliq_n_u8(last, second, 6),
            vsliq_n_u8(vandq_u8(vshrq_n_u8(second, 2), vdupq_n_u8(0x0F)), lead, 4),
        } };
        vst2q_u8(reinterpret_cast<std::uint8_t *>(out), units);
        return true;
    }

    // How a stretch of bytes is decoded, by what the stretch before held: only ASCII; nearly
    // one unit for each byte, as Western European prose; or fewer units.
    enum class Way { AsciiRuns, Sparse, Dense };

    // Decodes 16 bytes at a time from index, which starts a sequence, while a block starts
    // before stop and ends by size (stop at most size), and says how far it got: the index it
    // stopped at, which starts a sequence, and the units it wrote to out. A block of ASCII is
    // widened at once, in AsciiRuns with the run of ASCII after it, 64 bytes at a time; in
    // Dense a run of three-byte sequences goes 16 at a time and any other block is offered to
    // decodeMultiByteBlock. A block that is left goes one
    // sequence at a time up to the next ASCII byte. No sequence gives more units than it has
    // bytes, so a full store of 16 units fits wherever 16 bytes remain.
    template <Way way>
    Progress decodeBlocks(const unsigned char *bytes, std::size_t size, std::size_t index,
        std::size_t stop, char16_t *out)
    {
        char16_t *const begin = out;
        while (index + 16 <= size && index < stop) {
            const uint8x16_t block = vld1q_u8(bytes + index);
            if (vmaxvq_u8(block) < 0x80) {
                widen(block, out);
                index += 16;
                out += 16;
                while (way == Way::AsciiRuns && index + 64 <= size && index < stop) {
                    const uint8x16x4_t run = vld1q_u8_x4(bytes + index);
                    if (vmaxvq_u8(vorrq_u8(
                            vorrq_u8(run.val[0], run.val[1]), vorrq_u8(run.val[2], run.val[3])))
                        >= 0x80)
                        break;
                    for (const uint8x16_t &part : run.val) {
                        widen(part, out);
                        out += 16;
                    }
                    index += 64;
                }
                continue;
            }
            if constexpr (way == Way::Dense) {
                // Three-byte sequences alone, 16 at a time.
                if ((vgetq_lane_u8(block, 0) & 0xF0u) == 0xE0u) {
                    bool taken = false;
                    while (index + 48 <= size && index < stop
                        && decodeSixteenThreeByte(bytes + index, out)) {
                        index += 48;
                        out += 16;
                        taken = true;
                    }
                    if (taken)
                        continue;
                }
                if (const std::size_t done = decodeMultiByteBlock(block, out); done != 0) {
                    index += done;
                    continue;
                }
            }
            widen(block, out);
            // Four bits for each byte, set where it is not ASCII: the ASCII bytes before the
            // first other one are done.
            const std::uint64_t nonAscii = vget_lane_u64(
                vreinterpret_u64_u8(vshrn_n_u16(
                    vreinterpretq_u16_s8(vshrq_n_s8(vreinterpretq_s8_u8(block), 7)), 4)),
                0);
            const auto prefix = static_cast<std::size_t>(std::countr_zero(nonAscii) / 4);
            index += prefix;
            out += prefix;
            do
                index = rules::decodeNext(bytes, size, index, out);
            while (index < stop && bytes[index] >= 0x80);
        }
        return { index, static_cast<std::size_t>(out - begin) };
    }

    // Decodes stretch by stretch while 16 bytes remain and says how far it got. Text that
    // gives nearly one unit for each byte, as Western European prose, goes by the loop over
    // blocks without the block steps, and ASCII alone by runs; where a stretch gave fewer
    // units, the next one offers its blocks to the block steps. The stretches grow from a short
    // first one, so that the way is found early and each new stretch costs little.
    Progress decodeStretches(const unsigned char *bytes, std::size_t size, char16_t *out)
    {
        Progress done { 0, 0 };
        std::size_t stretchLength = 256;
        Way way = Way::Sparse;
        while (done.read + 16 <= size) {
            const std::size_t stop = std::min(size, done.read + stretchLength);
            char16_t *const to = out + done.written;
            const Progress stretch = way == Way::AsciiRuns
                ? decodeBlocks<Way::AsciiRuns>(bytes, size, done.read, stop, to)
                : way == Way::Sparse ? decodeBlocks<Way::Sparse>(bytes, size, done.read, stop, to)
                                     : decodeBlocks<Way::Dense>(bytes, size, done.read, stop, to);
            const std::size_t read = stretch.read - done.read;
            way = stretch.written == read         ? Way::AsciiRuns
                : 10 * stretch.written < 9 * read ? Way::Dense
                                                  : Way::Sparse;
            done = { stretch.read, done.written + stretch.written };
            stretchLength = std::min<std::size_t>(2 * stretchLength, 16384);
        }
        return done;
    }

} // namespace

Progress encodeUtf8(const char16_t *text, std::size_t size, char *out)
{
    return encodeBlocks(text, size, out);
}

Progress decodeUtf8(const unsigned char *bytes, std::size_t size, char16_t *out)
{
    return decodeStretches(bytes, size, out);
}

// Only the bytes 0x80 to 0x9F have a character other than their own number: taken 0x80 off,
// they index the table's 32 entries, and every other byte falls outside it, where the look-up
// keeps the byte itself (TBX) or gives zero (TBL).
std::size_t fromAnsi(const char *bytes, std::size_t size, char16_t *text)
{
    const uint8x16x2_t lowBytes = table(windows1252::upperHalves.low);
    const uint8x16x2_t highBytes = table(windows1252::upperHalves.high);
    std::size_t index = 0;
    for (; index + 16 <= size; index += 16) {
        const uint8x16_t block = vld1q_u8(reinterpret_cast<const std::uint8_t *>(bytes + index));
        const uint8x16_t entry = vsubq_u8(block, vdupq_n_u8(0x80));
        const uint8x16x2_t units = { { vqtbx2q_u8(block, lowBytes, entry),
            vqtbl2q_u8(highBytes, entry) } };
        vst2q_u8(reinterpret_cast<std::uint8_t *>(text + index), units);
    }
    return index;
}

std::size_t toAnsi(const char16_t *text, std::size_t size, char *bytes)
{
    const auto &slots = windows1252::slotTable;
    const uint8x16x2_t slotLow = table(slots.low);
    const uint8x16x2_t slotHigh = table(slots.high);
    const uint8x16x2_t slotByte = table(slots.byte);
    const uint8x16_t displacement = table(windows1252::slotDisplacement);
    // Units below U+0100 outside 0x80..0x9F are the bytes of their own number: a mask of them,
    // from the units' low bytes and high bytes, each in a vector of their own.
    const auto ownBytes = [](const uint8x16x2_t &units) {
        const uint8x16_t from80To9F =
            vcltq_u8(vsubq_u8(units.val[0], vdupq_n_u8(0x80)), vdupq_n_u8(0x20));
        return vbicq_u8(vceqzq_u8(units.val[1]), from80To9F);
    };
    // Any other unit's byte is found by the code page's hash, looked up over the table's 32
    // slots at once.
    const auto translate = [&](const uint8x16x2_t &units, uint8x16_t own, char *to) {
        const uint8x16_t low = units.val[0];
        const uint8x16_t high = units.val[1];
        const uint8x16_t key = vaddq_u8(low, high);
        const uint8x16_t slot = vandq_u8(
            vaddq_u8(vandq_u8(key, vdupq_n_u8(0x0F)), vqtbl1q_u8(displacement, vshrq_n_u8(key, 4))),
            vdupq_n_u8(0x1F));
        const uint8x16_t match = vandq_u8(
            vceqq_u8(vqtbl2q_u8(slotLow, slot), low), vceqq_u8(vqtbl2q_u8(slotHigh, slot), high));
        const uint8x16_t found = vbslq_u8(match, vqtbl2q_u8(slotByte, slot), vdupq_n_u8('?'));
        vst1q_u8(reinterpret_cast<std::uint8_t *>(to), vbslq_u8(own, low, found));
    };
    const auto *const from = reinterpret_cast<const std::uint8_t *>(text);
    auto *const to = reinterpret_cast<std::uint8_t *>(bytes);
    std::size_t index = 0;
    for (; index + 32 <= size; index += 32) {
        const uint8x16x2_t first = vld2q_u8(from + 2 * index);
        const uint8x16x2_t second = vld2q_u8(from + 2 * index + 32);
        const uint8x16_t ownFirst = ownBytes(first);
        const uint8x16_t ownSecond = ownBytes(second);
        if (vminvq_u8(vandq_u8(ownFirst, ownSecond)) == 0xFF) {
            vst1q_u8_x2(to + index, (uint8x16x2_t { { first.val[0], second.val[0] } }));
            continue;
        }
        translate(first, ownFirst, bytes + index);
        translate(second, ownSecond, bytes + index + 16);
    }
    if (index + 16 <= size) {
        const uint8x16x2_t units = vld2q_u8(from + 2 * index);
        translate(units, ownBytes(units), bytes + index);
        index += 16;
    }
    return index;
}

} // namespace conversion::simd::neon
