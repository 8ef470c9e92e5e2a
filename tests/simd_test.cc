#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rewriter.h"
#include "simd_probe.h"

namespace {

using filters::simd::Set;

Probe probe_for(Set set)
{
    switch (set) {
#if defined(FILTERS_SIMD_X86_64)
    case Set::sse2: return probe_sse2;
    case Set::avx2: return probe_avx2;
#elif defined(FILTERS_SIMD_AARCH64)
    case Set::neon: return probe_neon;
#endif
    default: return probe_scalar;
    }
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
    return in;
}

// Each operation of each set against its meaning, on random bytes.
TEST(Layer, EveryOperationMeansTheSameOnEverySet)
{
    std::mt19937 rng(7);
    for (const Set set : filters::simd::supported()) {
        const Probe probe = probe_for(set);
        for (int round = 0; round < 2000; ++round) {
            const ProbeIn in = random_probe(rng);
            ProbeOut out;
            std::memset(&out, 0x5a, sizeof out);
            probe(in, out);
            SCOPED_TRACE(std::string(filters::simd::name(set)) + ", round " + std::to_string(round));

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
                    static_cast<std::uint8_t>(b & in.a), static_cast<std::uint8_t>(b ^ in.a)};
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

TEST(Dispatch, ForcingAnUnsupportedSetThrows)
{
#if defined(FILTERS_SIMD_X86_64)
    EXPECT_THROW({ const filters::simd::Force force(Set::neon); }, std::invalid_argument);
#else
    EXPECT_THROW({ const filters::simd::Force force(Set::avx2); }, std::invalid_argument);
#endif
}

} // namespace
