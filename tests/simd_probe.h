#ifndef TESTS_SIMD_PROBE_H
#define TESTS_SIMD_PROBE_H

// Runs every operation of one instruction set's vector layer on 64 bytes,
// so that the test can check each set against what the operation means.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "simd/dispatch.h"
#include "simd/sets.h"
#include "simd/spread_tables.h"

struct ProbeIn {
    alignas(64) std::uint8_t bytes[64];
    alignas(64) std::uint8_t table[64]; // the same 16 bytes, four times
    std::uint8_t a, lo, hi;
    std::uint64_t keep;
    filters::simd::Pack pack; // the form of compaction of `packed`, one the set has
    std::size_t offset;       // where in `packed` it writes, 0 to 63
    // Spreading: the 64 bytes at spread_src + spread_from (0 to 7) with
    // `pair` in front of each byte marked in `marks`, written at
    // spread + spread_at (kSpreadGap to kSpreadGap + 15). The source has
    // the bytes after it that spreading may read.
    static constexpr std::size_t kSpreadRead = filters::simd::detail::kSpreadRead;
    std::uint8_t spread_src[64 + 7 + kSpreadRead];
    std::size_t spread_from;
    std::uint16_t pair;
    std::uint64_t marks;
    std::size_t spread_at;
    // Spreading with bytes left out: the same source, pair and places,
    // with the pair in front of each byte marked in kept_marks[i] and only
    // the bytes of kept_keep[i] written, for kKeptSpreads masks.
    static constexpr std::size_t kKeptSpreads = 4;
    std::uint64_t kept_marks[kKeptSpreads];
    std::uint64_t kept_keep[kKeptSpreads];
    // The words (8 bytes each, the first byte the low one) that add64()
    // adds to those of `bytes`, and the vectors that words_back() takes
    // as `before`: vector k of `other` for vector k of `bytes`.
    alignas(64) std::uint8_t other[64];
    alignas(64) std::uint8_t sparse[64]; // what any() is asked of: zero but for a bit or none
};

struct ProbeOut {
    std::uint64_t eq, in_range, gt_s, from_bits_back;
    enum { kAdd, kSub, kAndNot, kOr, kAnd, kXor, kAddSat, kOps };
    std::uint8_t ops[kOps][64]; // bytes op splat(a)
    std::uint8_t lookup[64];    // lookup16(table, bytes)
    char kept[128];             // store_kept(bytes, keep) at 0
    std::size_t kept_count;
    char packed[192];           // store_kept<pack>(bytes, keep) at offset
    std::size_t packed_count;
    // Room before the spread's write position that it must leave alone,
    // and after it: the most it writes (a pair in front of each of 64),
    // the kSpreadPast bytes it may store past that, and as many beyond.
    static constexpr std::size_t kSpreadPast = filters::simd::detail::kSpreadPast;
    static constexpr std::size_t kSpreadGap = 32;
    char spread[kSpreadGap + 16 + 3 * 64 + 2 * kSpreadPast];
    std::size_t spread_count;
    char spread_kept[ProbeIn::kKeptSpreads][sizeof spread];
    std::size_t spread_kept_count[ProbeIn::kKeptSpreads];
    // Each 64-bit lane of `bytes` (its first byte the low one) shifted by
    // kShiftBy[i], left then right.
    static constexpr int kShiftBy[] = {1, 2, 62, 63};
    static constexpr std::size_t kShifts = std::size(kShiftBy);
    std::uint8_t shl[kShifts][64];
    std::uint8_t shr[kShifts][64];
    std::size_t width;               // the set's Vec::kWidth: a vector holds width / 8 words
    std::uint8_t add64[64];          // add64(bytes, other), a vector at a time
    std::uint8_t words_back[64];     // words_back(bytes, other), a vector at a time
    unsigned any;                    // bit k: any() of vector k of `sparse`
    std::uint8_t select[64];         // select(from_bits(keep), bytes, other), a vector at a time
};

using Probe = void (*)(const ProbeIn&, ProbeOut&);

// The probe of each set of simd/sets.h (simd_probe_<set>.cc).
#define TESTS_PROBE_OF(set) void probe_##set(const ProbeIn&, ProbeOut&);
FILTERS_SIMD_SETS(TESTS_PROBE_OF)
#undef TESTS_PROBE_OF

#endif
