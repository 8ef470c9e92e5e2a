// Every vector algorithm of dpfixup against its scalar form, for every
// instruction set this processor runs, on random input heavy in the bytes
// each one looks for, at every offset of a vector.
#include "fixup.h"
#include "scans.h"
#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using dpfixup::detail::scans_for;
using filters::simd::Set;

const auto kScalar = scans_for(Set::scalar);

// Random text from `alphabet` with every byte value mixed in.
std::string random_text(std::size_t n, const std::string& alphabet, std::mt19937& rng)
{
    std::string s(n, '\0');
    for (char& c : s)
        c = rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    return s;
}

// The widest vector of any set, and more: every offset within it is tried.
constexpr std::size_t kOffsets = 64;

TEST(Vectors, EverySetIsTested)
{
    ASSERT_EQ(filters::simd::supported().back(), Set::scalar);
#if defined(__x86_64__)
    EXPECT_GE(filters::simd::supported().size(), 2u) << "SSE2 is always there";
#endif
}

// The copy stops at the first backslash or carriage return and has copied
// everything before it, never more than it was given.
TEST(Vectors, JoinerCopyScanMatchesScalar)
{
    std::mt19937 rng(8);
    const std::string alphabet = "abcdefgh      x = 1.5\n\n"s;
    const auto& scalar = kScalar;
    for (const Set id : filters::simd::supported()) {
        const auto set = scans_for(id);
        const std::string_view name = filters::simd::name(id);
        for (int round = 0; round < 200; ++round) {
            std::string text = random_text(300, alphabet, rng);
            // Mostly one special byte, placed anywhere, or none.
            for (char& c : text)
                if (c == '\\' || c == '\r')
                    c = 'z';
            if (round % 4 != 0)
                text[rng() % text.size()] = round % 2 ? '\\' : '\r';
            for (std::size_t from = 0; from < kOffsets; ++from) {
                const std::size_t n = text.size() - from - rng() % kOffsets;
                std::string want(n + 1, '#'), got(n + 1, '#');
                const std::size_t w = scalar.copy_scan(text.data() + from, n, want.data());
                const std::size_t g = set.copy_scan(text.data() + from, n, got.data());
                ASSERT_EQ(g, w) << name << ", offset " << from;
                ASSERT_EQ(got.substr(0, g), want.substr(0, w)) << name << ", offset " << from;
                ASSERT_EQ(got[n], '#') << name << " wrote past the end";
            }
        }
    }
}

// The token stops at a token end, a newline or a carriage return; a
// look-ahead line's margin holds a line end or not.
TEST(Vectors, JoinerTokenStopAndMarginMatchScalar)
{
    std::mt19937 rng(9);
    const std::string alphabet = "aaaaaaaa12345678 */()\t+-,=\n\r"s;
    const auto& scalar = kScalar;
    for (const Set id : filters::simd::supported()) {
        const auto set = scans_for(id);
        const std::string_view name = filters::simd::name(id);
        for (int round = 0; round < 300; ++round) {
            // Long tokens as well as short ones.
            std::string text = random_text(200, round % 3 ? alphabet : "ab12_"s, rng);
            const std::string_view in = text;
            for (std::size_t at = 0; at < kOffsets; ++at) {
                ASSERT_EQ(set.token_stop(in, at), scalar.token_stop(in, at))
                    << name << ", offset " << at << ": " << testing::PrintToString(text);
                // The margin of six columns, also where fewer than a vector
                // of bytes follow it.
                const std::string_view tail = in.substr(0, in.size() - rng() % 20);
                ASSERT_EQ(set.line_end_in_margin(tail, at), scalar.line_end_in_margin(tail, at))
                    << name << ", offset " << at;
            }
        }
    }
}

// Every classifier gives the classes of the byte-at-a-time one, on all
// byte values, at every offset of a vector.
TEST(Vectors, ClassifiersMatchScalarAtEveryOffset)
{
    using dpfixup::detail::kWordBits;
    using dpfixup::detail::WordClasses;
    std::mt19937 rng(10);
    constexpr std::size_t kWords = 8;
    const std::string text = random_text(kWords * kWordBits + kOffsets, "0123456789.eEdD+-\"\nAz"s, rng);
    std::vector<WordClasses> want(kWords), got(kWords);
    auto same = [](const WordClasses& a, const WordClasses& b) {
        return a.digit == b.digit && a.point == b.point && a.name == b.name &&
               a.exponent == b.exponent && a.sign == b.sign && a.quote == b.quote &&
               a.newline == b.newline;
    };
    for (std::size_t from = 0; from < kOffsets; ++from) {
        kScalar.classify(text.data() + from, kWords, want.data());
        for (const Set id : filters::simd::supported()) {
            scans_for(id).classify(text.data() + from, kWords, got.data());
            for (std::size_t k = 0; k < kWords; ++k)
                ASSERT_TRUE(same(got[k], want[k]))
                    << filters::simd::name(id) << ", offset " << from << ", word " << k;
        }
    }
}

// The exponent letters go in where their bits are set, at every offset of
// a vector, and no other byte of the 64 changes, nor any byte beside them.
TEST(Vectors, PutLettersMatchesScalar)
{
    std::mt19937_64 rng(12);
    std::mt19937 bytes(13);
    for (const Set id : filters::simd::supported()) {
        const auto set = scans_for(id);
        for (std::size_t from = 0; from < kOffsets; ++from) {
            const std::string text = random_text(3 * 64, "eEdD1.5"s, bytes);
            const std::uint64_t masks[] = {0, ~std::uint64_t{0}, std::uint64_t{1} << 63, 1, rng(),
                                           rng() & rng()};
            for (const std::uint64_t letters : masks) {
                std::string want = text, got = text;
                kScalar.put_letters(want.data() + from, letters);
                set.put_letters(got.data() + from, letters);
                ASSERT_EQ(got, want) << filters::simd::name(id) << ", offset " << from;
                for (std::size_t i = 0; i < 64; ++i)
                    ASSERT_EQ(want[from + i], letters >> i & 1 ? 'D' : text[from + i]) << i;
            }
        }
    }
}

// The whole program's paths with each set forced: split lines, quotes,
// carriage returns and long lines in random blocks give the staged output.
TEST(Vectors, EveryPathWithEverySet)
{
    std::mt19937 rng(11);
    const std::string alphabet = "0123456789..eEdD+-*/() \t\"#\\\r\n\nax_\x7f\x80"s;
    const std::string lines[] = {"      x = 1.5*y + 2.5e-3*z\n", "      y = 1.23\\\n",
                                 "     &45*y - .25 + f(1.5)\n", "\"t\" = 1.e5\n"};
    for (int round = 0; round < 30; ++round) {
        std::string in;
        while (in.size() < 3 * dpfixup::kStretch)
            in += rng() % 50 ? lines[rng() % 4] : std::string(1, alphabet[rng() % alphabet.size()]);
        dpfixup::Fixup staged(dpfixup::Fixup::Path::stages);
        filters::OutBuf want;
        staged.feed(in, want);
        staged.finish(want);
        for (const Set id : filters::simd::supported()) {
            const filters::simd::Force force(id);
            for (auto path : {dpfixup::Fixup::Path::blocks, dpfixup::Fixup::Path::stream}) {
                dpfixup::Fixup f(path);
                filters::OutBuf out;
                const std::size_t block = 1 + rng() % 70000;
                for (std::size_t at = 0; at < in.size(); at += block)
                    f.feed(std::string_view(in).substr(at, block), out);
                f.finish(out);
                ASSERT_EQ(out.view(), want.view()) << filters::simd::name(id) << ", round " << round;
            }
        }
    }
}

} // namespace
