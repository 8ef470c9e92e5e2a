#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rewriter.h"
#include "simd_probe.h"

namespace {

using filters::simd::Pack;
using filters::simd::Set;

Probe probe_for(Set set)
{
    switch (set) {
#define TESTS_PROBE_CASE(name)                                                                     \
    case Set::name: return probe_##name;
        FILTERS_SIMD_SETS(TESTS_PROBE_CASE)
#undef TESTS_PROBE_CASE
    default: return probe_scalar;
    }
}

// Word w of 64 bytes, its first byte the low one.
std::uint64_t word_at(const std::uint8_t* bytes, std::size_t w)
{
    std::uint64_t x = 0;
    for (unsigned b = 0; b < 8; ++b)
        x |= std::uint64_t{bytes[8 * w + b]} << (8 * b);
    return x;
}
void set_word(std::uint8_t* bytes, std::size_t w, std::uint64_t x)
{
    for (unsigned b = 0; b < 8; ++b)
        bytes[8 * w + b] = static_cast<std::uint8_t>(x >> (8 * b));
}

// Random bytes, most of them near the value compared with and the range's
// ends, so that every compare sees both outcomes and its edges.
ProbeIn random_probe(std::mt19937& rng)
{
    ProbeIn in{};
    auto byte = [&rng] { return static_cast<std::uint8_t>(rng()); };
    in.a = byte();
    in.lo = byte();
    in.hi = byte();
    if (in.lo > in.hi)
        std::swap(in.lo, in.hi);
    const std::uint8_t near[] = {in.a, in.lo, in.hi, static_cast<std::uint8_t>(in.lo - 1),
                                 static_cast<std::uint8_t>(in.hi + 1), 0, 0x7f, 0x80, 0xff};
    for (auto& b : in.bytes)
        b = rng() % 2 ? near[rng() % std::size(near)] : byte();
    for (int i = 0; i < 16; ++i)
        in.table[i] = in.table[i + 16] = in.table[i + 32] = in.table[i + 48] = byte();
    const int kind = static_cast<int>(rng() % 4);
    in.keep = kind == 0 ? ~std::uint64_t{0} : kind == 1 ? 0 : std::uint64_t{rng()} << 32 | rng();
    // Half the words of either operand of add64() at the edges of a
    // carry, out of the lane, or out of its low half, or just short of it.
    const std::uint64_t edges[] = {0, 1, ~std::uint64_t{0}, 0xffffffff, 0x7fffffffffffffff, 0x8000000000000000, 0xff};
    for (std::size_t w = 0; w < 8; ++w) {
        if (rng() % 2)
            set_word(in.bytes, w, edges[rng() % std::size(edges)]);
        set_word(in.other, w, rng() % 2 ? edges[rng() % std::size(edges)] : std::uint64_t{rng()} << 32 | rng());
    }
    return in;
}

// What spreading means: the pair, its low byte first, in front of each
// byte marked in `marks`, and each byte kept in `keep`; at most
// kSpreadPast bytes stored past them, and none before.
testing::AssertionResult spread_as_meant(const ProbeIn& in, std::uint64_t marks, std::uint64_t keep,
                                         const char (&spread)[sizeof ProbeOut::spread], std::size_t count)
{
    std::string want;
    for (unsigned lane = 0; lane < 64; ++lane) {
        if (marks >> lane & 1) {
            want += static_cast<char>(in.pair & 0xff);
            want += static_cast<char>(in.pair >> 8);
        }
        if (keep >> lane & 1)
            want += static_cast<char>(in.spread_src[in.spread_from + lane]);
    }
    if (std::string(spread + in.spread_at, count) != want)
        return testing::AssertionFailure() << "marks " << marks << ", keep " << keep << ": wrote "
                                           << testing::PrintToString(std::string(spread + in.spread_at, count));
    for (std::size_t k = 0; k < sizeof spread; ++k) {
        const bool outside = k < in.spread_at || k >= in.spread_at + want.size() + ProbeOut::kSpreadPast;
        if (outside && spread[k] != 0x5a)
            return testing::AssertionFailure() << "spread written outside its bytes and " << ProbeOut::kSpreadPast
                                               << " more at " << k << ", marks " << marks << ", keep " << keep;
    }
    return testing::AssertionSuccess();
}

// Each operation of each set against its meaning, on random bytes; each
// form of compaction of each set writing at every offset from an aligned
// address; spreading with every mask in each group of 8, and with bytes
// left out with every mask and keep mask of each half group, from and to
// every place.
TEST(Layer, EveryOperationMeansTheSameOnEverySet)
{
    std::mt19937 rng(7);
    for (const Set set : filters::simd::supported()) {
        const Probe probe = probe_for(set);
        const auto packs = filters::simd::packs(set);
        for (int round = 0; round < 4000; ++round) {
            ProbeIn in = random_probe(rng);
            in.pack = packs[static_cast<std::size_t>(round) % packs.size()];
            in.offset = static_cast<std::size_t>(round / 2) % 64;
            // Every mask of spreading in each group of 8 of the word in
            // turn, the other groups marked none, all or at random; from
            // every place of an 8-byte line, to every place of a 16-byte one.
            const unsigned group = static_cast<unsigned>(round) / 256 % 8;
            const std::uint64_t others[] = {0, ~std::uint64_t{0}, std::uint64_t{rng()} << 32 | rng()};
            in.marks = (others[rng() % std::size(others)] & ~(std::uint64_t{0xff} << (8 * group))) |
                       std::uint64_t{static_cast<unsigned>(round) % 256} << (8 * group);
            for (auto& b : in.spread_src)
                b = static_cast<std::uint8_t>(rng());
            in.spread_from = rng() % 8;
            in.spread_at = ProbeOut::kSpreadGap + rng() % 16;
            in.pair = static_cast<std::uint16_t>(rng());
            // With bytes left out: every state of each half group in turn
            // (its marks in the low four bits, its keep bits in the high
            // four), the other bits none, all or at random.
            for (std::size_t i = 0; i < ProbeIn::kKeptSpreads; ++i) {
                const auto c = static_cast<unsigned>(round) * ProbeIn::kKeptSpreads + i;
                const unsigned half = c / 256 % 16, state = c % 256;
                const std::uint64_t nibble = std::uint64_t{0xf} << (4 * half);
                in.kept_marks[i] = (others[rng() % std::size(others)] & ~nibble) |
                                   std::uint64_t{state & 0xf} << (4 * half);
                in.kept_keep[i] = (others[rng() % std::size(others)] & ~nibble) |
                                  std::uint64_t{state >> 4} << (4 * half);
            }
            // Now and then every word all ones and one added to each: each
            // lane carries out, and no carry may reach the next.
            if (round % 16 == 1) {
                for (std::size_t w = 0; w < 8; ++w) {
                    set_word(in.bytes, w, ~std::uint64_t{0});
                    set_word(in.other, w, 1);
                }
            }
            // Each single bit of the 512, and none, in turn.
            const unsigned sparse_bit = static_cast<unsigned>(round) % 513;
            if (sparse_bit < 512)
                in.sparse[sparse_bit / 8] = static_cast<std::uint8_t>(1u << sparse_bit % 8);
            ProbeOut out;
            std::memset(&out, 0x5a, sizeof out);
            probe(in, out);
            SCOPED_TRACE(std::string(filters::simd::name(set)) + "/" + std::string(filters::simd::name(in.pack)) +
                         ", round " + std::to_string(round) + ", offset " + std::to_string(in.offset));

            std::uint64_t eq = 0, in_range = 0, gt_s = 0;
            std::string kept;
            for (unsigned k = 0; k < 64; ++k) {
                const std::uint8_t b = in.bytes[k];
                eq |= std::uint64_t{b == in.a} << k;
                in_range |= std::uint64_t{b >= in.lo && b <= in.hi} << k;
                gt_s |= std::uint64_t{static_cast<std::int8_t>(b) > static_cast<std::int8_t>(in.a)} << k;
                if (in.keep >> k & 1)
                    kept += static_cast<char>(b);
                const std::uint8_t want[ProbeOut::kOps] = {
                    static_cast<std::uint8_t>(b + in.a), static_cast<std::uint8_t>(b - in.a),
                    static_cast<std::uint8_t>(b & ~in.a), static_cast<std::uint8_t>(b | in.a),
                    static_cast<std::uint8_t>(b & in.a), static_cast<std::uint8_t>(b ^ in.a),
                    static_cast<std::uint8_t>(std::min(b + in.a, 0xff))};
                for (int op = 0; op < ProbeOut::kOps; ++op)
                    ASSERT_EQ(out.ops[op][k], want[op]) << "operation " << op << ", byte " << k;
                const std::uint8_t looked_up = b & 0x80 ? 0 : in.table[b & 15];
                ASSERT_EQ(out.lookup[k], looked_up) << "byte " << k;
            }
            ASSERT_EQ(out.eq, eq);
            ASSERT_EQ(out.in_range, in_range);
            ASSERT_EQ(out.gt_s, gt_s);
            ASSERT_EQ(out.from_bits_back, in.keep);
            ASSERT_EQ(std::string(out.kept, out.kept_count), kept);
            // Compaction stores at most 64 bytes.
            for (unsigned k = 64; k < sizeof out.kept; ++k)
                ASSERT_EQ(out.kept[k], 0x5a) << "written past 64 bytes at " << k;
            // ... in every form, and nothing before where it writes.
            ASSERT_EQ(std::string(out.packed + in.offset, out.packed_count), kept);
            for (std::size_t k = 0; k < sizeof out.packed; ++k) {
                const bool outside = k < in.offset || k >= in.offset + 64;
                ASSERT_TRUE(!outside || out.packed[k] == 0x5a) << "written outside its 64 bytes at " << k;
            }

            // Spreading, with every byte kept and with bytes left out.
            ASSERT_TRUE(spread_as_meant(in, in.marks, ~std::uint64_t{0}, out.spread, out.spread_count));
            for (std::size_t i = 0; i < ProbeIn::kKeptSpreads; ++i)
                ASSERT_TRUE(spread_as_meant(in, in.kept_marks[i], in.kept_keep[i], out.spread_kept[i],
                                            out.spread_kept_count[i]));

            // Shifts of each 64-bit lane, the first byte the low one.
            for (std::size_t i = 0; i < ProbeOut::kShifts; ++i) {
                const int n = ProbeOut::kShiftBy[i];
                for (unsigned lane = 0; lane < 64; lane += 8) {
                    std::uint64_t x = 0, got_l = 0, got_r = 0;
                    for (unsigned b = 0; b < 8; ++b) {
                        x |= std::uint64_t{in.bytes[lane + b]} << (8 * b);
                        got_l |= std::uint64_t{out.shl[i][lane + b]} << (8 * b);
                        got_r |= std::uint64_t{out.shr[i][lane + b]} << (8 * b);
                    }
                    ASSERT_EQ(got_l, x << n) << "shl<" << n << ">, lane at byte " << lane;
                    ASSERT_EQ(got_r, x >> n) << "shr<" << n << ">, lane at byte " << lane;
                }
            }

            // The operations on words: each vector of `bytes` with that of
            // `other` at its place, whose last word comes before its first.
            ASSERT_TRUE(out.width == 16 || out.width == 32) << out.width;
            const std::size_t per_vec = out.width / 8;
            for (std::size_t w = 0; w < 8; ++w) {
                const std::uint64_t x = word_at(in.bytes, w), y = word_at(in.other, w);
                ASSERT_EQ(word_at(out.add64, w), x + y) << "add64, word " << w << ": " << x << " + " << y;
                const std::uint64_t back =
                    w % per_vec == 0 ? word_at(in.other, w + per_vec - 1) : word_at(in.bytes, w - 1);
                ASSERT_EQ(word_at(out.words_back, w), back) << "words_back, word " << w;
            }
            const unsigned any = sparse_bit < 512 ? 1u << (sparse_bit / (8 * out.width)) : 0;
            ASSERT_EQ(out.any, any) << "any, bit " << sparse_bit << " of 512 set";
            // select takes `other` where `keep` has its bit, `bytes` elsewhere.
            for (unsigned i = 0; i < 64; ++i)
                ASSERT_EQ(out.select[i], in.keep >> i & 1 ? in.other[i] : in.bytes[i]) << "select, byte " << i;
        }
    }
}

// Spreads the word with the pair in front of the bytes of `marks`, and,
// with bytes left out, with each (kept_marks[i], kept_keep[i]), on `set`
// from every place of an 8-byte line to every place of a 16-byte one,
// each against what it means.
void spread_everywhere(Set set, std::uint64_t marks, const std::uint64_t (&kept_marks)[ProbeIn::kKeptSpreads],
                       const std::uint64_t (&kept_keep)[ProbeIn::kKeptSpreads], std::mt19937& rng)
{
    ProbeIn in{};
    for (auto& b : in.spread_src)
        b = static_cast<std::uint8_t>(rng());
    in.pair = static_cast<std::uint16_t>(rng());
    in.marks = marks;
    std::copy(std::begin(kept_marks), std::end(kept_marks), in.kept_marks);
    std::copy(std::begin(kept_keep), std::end(kept_keep), in.kept_keep);
    for (in.spread_from = 0; in.spread_from < 8; ++in.spread_from) {
        for (in.spread_at = ProbeOut::kSpreadGap; in.spread_at < ProbeOut::kSpreadGap + 16; ++in.spread_at) {
            ProbeOut out;
            std::memset(&out, 0x5a, sizeof out);
            probe_for(set)(in, out);
            SCOPED_TRACE(std::string(filters::simd::name(set)) + ", from " + std::to_string(in.spread_from) +
                         " to " + std::to_string(in.spread_at));
            ASSERT_TRUE(spread_as_meant(in, in.marks, ~std::uint64_t{0}, out.spread, out.spread_count));
            for (std::size_t i = 0; i < ProbeIn::kKeptSpreads; ++i)
                ASSERT_TRUE(spread_as_meant(in, in.kept_marks[i], in.kept_keep[i], out.spread_kept[i],
                                            out.spread_kept_count[i]));
        }
    }
}

// Spreads the word with stops at the bytes of `marks` and `removed` every
// way: with every stop marked, and with bytes left out with those two,
// with the marks alone, with the bytes left out alone, and with the two
// swapped.
void spread_every_way(Set set, std::uint64_t marks, std::uint64_t removed, std::mt19937& rng)
{
    const std::uint64_t kept_marks[] = {marks, marks, 0, removed};
    const std::uint64_t kept_keep[] = {~removed, ~std::uint64_t{0}, ~removed, ~marks};
    static_assert(std::size(kept_marks) == ProbeIn::kKeptSpreads);
    spread_everywhere(set, marks | removed, kept_marks, kept_keep, rng);
}

// A group of 8 bytes by the letter that stands for its stops: none,
// marks only, bytes left out only, both (one byte marked and left out),
// and every byte left out.
struct GroupStops {
    char letter;
    std::uint8_t marks, removed;
};
constexpr GroupStops kGroupStops[] = {{'-', 0, 0}, {'m', 0x5a, 0}, {'r', 0, 0x24}, {'b', 0x81, 0x19}, {'x', 0, 0xff}};

// Spreading where the sets that copy spans change course: at the ends of
// the word, at and beside byte kSpreadRead, where no span may pass; spans
// of every length up to it; and words whose groups of 8 have each pattern
// of stops, a letter for each group.
TEST(Layer, SpreadingTakesEveryPatternOfStops)
{
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    constexpr std::size_t kBound = filters::simd::detail::kSpreadRead;
    const auto bit = [](std::size_t k) { return std::uint64_t{1} << k; };
    const struct {
        const char* what;
        std::uint64_t marks, removed;
    } cases[] = {
        {"no stops", 0, 0},
        {"every byte marked", kAll, 0},
        {"every byte left out", 0, kAll},
        {"every byte marked and left out", kAll, kAll},
        {"the first byte", bit(0), bit(0)},
        {"the last byte", bit(63), bit(63)},
        {"the first and last bytes", bit(0) | bit(63), bit(63)},
        {"the bound", bit(kBound), bit(kBound)},
        {"the bound marked, the byte before left out", bit(kBound), bit(kBound - 1)},
        {"the bound left out, the byte after marked", bit(kBound + 1), bit(kBound)},
        {"the bytes around the bound", bit(kBound - 1) | bit(kBound + 1), bit(kBound - 1) | bit(kBound + 1)},
        {"spans as long as the bound allows", bit(kBound - 1), bit(kBound)},
        {"every other byte marked", 0x5555555555555555, 0},
        {"every other byte left out", 0, 0xaaaaaaaaaaaaaaaa},
        {"runs of marks and of bytes left out", 0x00ff00ff00ff00ff, 0xff00ff00ff00ff00},
    };
    std::mt19937 rng(11);
    for (const Set set : filters::simd::supported()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NO_FATAL_FAILURE(spread_every_way(set, c.marks, c.removed, rng));
        }
        for (const char* groups : {"-mrbx-mb", "xbrm-xbr", "mmmmmmmm", "rrrrrrrr", "bbbbbbbb", "xxxxxxxx", "x-x-x-x-",
                                   "-x-x-x-x", "m-r-b-x-", "-m-r-b-x", "bxbxbxbx", "--------"}) {
            SCOPED_TRACE(std::string("groups ") + groups);
            std::uint64_t marks = 0, removed = 0;
            for (std::size_t g = 0; g < 8; ++g) {
                const auto* stops = std::find_if(std::begin(kGroupStops), std::end(kGroupStops),
                                                 [&](const GroupStops& s) { return s.letter == groups[g]; });
                ASSERT_NE(stops, std::end(kGroupStops)) << groups[g];
                marks |= std::uint64_t{stops->marks} << (8 * g);
                removed |= std::uint64_t{stops->removed} << (8 * g);
            }
            ASSERT_NO_FATAL_FAILURE(spread_every_way(set, marks, removed, rng));
        }
    }
}

// Spreading with every count of stops from none to a few more than the
// sets that copy spans take without a loop, at random places, each stop
// marked, left out or both: the text of generated programs has few.
TEST(Layer, SpreadingTakesEveryCountOfStops)
{
    using filters::simd::detail::kSpanSteps, filters::simd::detail::kSpanStepsKept;
    constexpr unsigned kMostStops = std::max(kSpanSteps, kSpanStepsKept) + 4;
    std::mt19937 rng(13);
    for (const Set set : filters::simd::supported()) {
        for (unsigned count = 0; count <= kMostStops; ++count) {
            SCOPED_TRACE(std::to_string(count) + " stops");
            for (int round = 0; round < 8; ++round) {
                std::uint64_t marks = 0, removed = 0;
                for (unsigned placed = 0; placed < count;) {
                    const std::uint64_t at = std::uint64_t{1} << (rng() % 64);
                    if ((marks | removed) & at)
                        continue;
                    const unsigned kind = static_cast<unsigned>(rng() % 3);
                    marks |= kind != 1 ? at : 0;
                    removed |= kind != 0 ? at : 0;
                    ++placed;
                }
                ASSERT_NO_FATAL_FAILURE(spread_every_way(set, marks, removed, rng));
            }
        }
    }
}

TEST(Dispatch, SupportedSetsEndWithScalar)
{
    const auto sets = filters::simd::supported();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back(), Set::scalar);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), Set::scalar), 1);
}

TEST(Dispatch, NamesParseBack)
{
    for (const Set set : {Set::scalar, Set::sse2, Set::avx2, Set::neon})
        EXPECT_EQ(filters::simd::parse(filters::simd::name(set)), set);
    EXPECT_EQ(filters::simd::parse("AVX2"), std::nullopt);
    EXPECT_EQ(filters::simd::parse(""), std::nullopt);
}

// What FILTERS_SIMD picks: a set the processor runs, else the best one.
TEST(Dispatch, ChoosesTheRequestedSetOnlyWhenSupported)
{
    const std::vector<Set> x86 = {Set::avx2, Set::sse2, Set::scalar};
    const std::vector<Set> old_x86 = {Set::sse2, Set::scalar};
    const struct {
        const char* requested;
        const std::vector<Set>& supported;
        Set want;
    } cases[] = {
        {nullptr, x86, Set::avx2},      {"", x86, Set::avx2},         {"scalar", x86, Set::scalar},
        {"sse2", x86, Set::sse2},       {"avx2", x86, Set::avx2},     {"avx2", old_x86, Set::sse2},
        {"neon", x86, Set::avx2},       {"avx512", x86, Set::avx2},   {"scalar", old_x86, Set::scalar},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filters::simd::choose(c.requested, c.supported), c.want)
            << (c.requested ? c.requested : "(unset)");
}

// The test hook moves every core that asks active(), and gives back the
// set before it when it ends.
TEST(Dispatch, ForceOverridesTheActiveSet)
{
    const Set before = filters::simd::active();
    for (const Set set : filters::simd::supported()) {
        const filters::simd::Force force(set);
        EXPECT_EQ(filters::simd::active(), set);
        EXPECT_EQ(exprnorm::Rewriter().set(), set);
        {
            const filters::simd::Force inner(Set::scalar);
            EXPECT_EQ(filters::simd::active(), Set::scalar);
        }
        EXPECT_EQ(filters::simd::active(), set);
    }
    EXPECT_EQ(filters::simd::active(), before);
}

TEST(Dispatch, PackNamesParseBack)
{
    for (const Pack pack : {Pack::table, Pack::pext})
        EXPECT_EQ(filters::simd::parse_pack(filters::simd::name(pack)), pack);
    EXPECT_EQ(filters::simd::parse_pack("PEXT"), std::nullopt);
    EXPECT_EQ(filters::simd::parse_pack("avx2"), std::nullopt);
}

// Every set has the table; only AVX2 has pext as well.
TEST(Dispatch, EverySetHasTheTable)
{
    for (const Set set : {Set::scalar, Set::sse2, Set::avx2, Set::neon}) {
        const auto packs = filters::simd::packs(set);
        ASSERT_FALSE(packs.empty());
        EXPECT_EQ(packs.front(), Pack::table);
        EXPECT_EQ(std::count(packs.begin(), packs.end(), Pack::pext), set == Set::avx2 ? 1 : 0)
            << filters::simd::name(set);
    }
}

// What FILTERS_PACK and the processor pick: pext only where the set has it,
// and by default only where the processor runs it fast.
TEST(Dispatch, ChoosesPextOnlyWhereTheSetHasItAndByDefaultOnlyWhereFast)
{
    const struct {
        const char* requested;
        Set set;
        bool fast;
        Pack want;
    } cases[] = {
        {nullptr, Set::avx2, true, Pack::pext},    {nullptr, Set::avx2, false, Pack::table},
        {"table", Set::avx2, true, Pack::table},   {"pext", Set::avx2, false, Pack::pext},
        {"pext", Set::sse2, true, Pack::table},    {nullptr, Set::sse2, true, Pack::table},
        {nullptr, Set::scalar, true, Pack::table}, {nullptr, Set::neon, true, Pack::table},
        {"bogus", Set::avx2, true, Pack::pext},    {"", Set::avx2, false, Pack::table},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filters::simd::choose_pack(c.requested, c.set, c.fast), c.want)
            << (c.requested ? c.requested : "(unset)") << ", " << filters::simd::name(c.set)
            << (c.fast ? ", fast pext" : ", slow pext");
}

// A rewriter takes the form the dispatch point picks for its set.
TEST(Dispatch, RewriterTakesTheActivePack)
{
    for (const Set set : filters::simd::supported())
        EXPECT_EQ(exprnorm::Rewriter(set).pack(), filters::simd::active_pack(set)) << filters::simd::name(set);
}

// Every set this processor lacks, those of the other architecture at
// least, is refused.
TEST(Dispatch, ForcingAnUnsupportedSetThrows)
{
    const auto sets = filters::simd::supported();
    int lacked = 0;
    for (const Set set : {Set::scalar, Set::sse2, Set::avx2, Set::neon}) {
        if (std::find(sets.begin(), sets.end(), set) != sets.end())
            continue;
        ++lacked;
        EXPECT_THROW({ const filters::simd::Force force(set); }, std::invalid_argument) << filters::simd::name(set);
    }
    EXPECT_GE(lacked, 1);
}

} // namespace
