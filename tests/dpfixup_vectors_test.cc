// Every vector algorithm of dpfixup against its scalar form, for every
// instruction set this processor runs, on random input heavy in the bytes
// each one looks for, at every offset of a vector; and the block writer,
// compiled per set, against the staged reference on lines placed at every
// place of its words, batches and stretches.
#include "fixup.h"
#include "constants.h"
#include "kernels.h"
#include "rules.h"
#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include "dpfixup_driver.h"
#include "dpfixup_reads.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using dpfixup::detail::kernels_for;
using dpfixup_test::even_pieces;
using dpfixup_test::feed_reads;
using filters::simd::Set;

const auto kScalar = kernels_for(Set::scalar);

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

// The backslashes and carriage returns of a stretch are found word by
// word, in stretches that start at every offset of a vector and end
// anywhere, up to the end of the input, with every word marked that has
// any; and nothing is written past the masks of a stretch.
TEST(Vectors, JoinerFindsSpecialsWordByWord)
{
    namespace join = dpfixup::detail::join;
    constexpr std::size_t kWordBits = dpfixup::detail::kWordBits;
    constexpr std::size_t kStretch = join::kStopWords * kWordBits;
    constexpr std::uint64_t kGuard = 0x5a5a5a5a5a5a5a5a;
    std::mt19937 rng(8);
    for (const Set id : filters::simd::supported()) {
        const auto set = kernels_for(id);
        const std::string_view name = filters::simd::name(id);
        for (int round = 0; round < 40; ++round) {
            // Few specials, or runs of them, or every byte one.
            const std::string alphabet = round % 3 == 0   ? "ab \n"s
                                         : round % 3 == 1 ? "ab\\\r\n"s
                                                          : "\\\r"s;
            std::string text = random_text(kStretch + 2 * kOffsets, alphabet, rng);
            // Now and then a long run without any, so that words have none.
            if (round % 4 == 3)
                std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(rng() % kStretch), kWordBits * 2, 'a');
            const std::string_view in = text;
            for (std::size_t from = 0; from < kOffsets; ++from) {
                const std::size_t to = std::min(in.size(), from + kStretch - rng() % (2 * kOffsets));
                // The input ends at the stretch, or goes on past it.
                const std::string_view input = rng() % 2 ? in.substr(0, to) : in;
                std::vector<std::size_t> want;
                for (std::size_t i = from; i < to; ++i)
                    if (in[i] == '\\' || in[i] == '\r')
                        want.push_back(i);
                std::vector<std::uint64_t> masks(join::kStopWords + 1, kGuard);
                const std::uint32_t words = set.special_words(input, from, to, masks.data());
                ASSERT_EQ(masks.back(), kGuard) << name << " wrote past the masks";
                std::vector<std::size_t> got;
                const std::size_t count = (to - from + kWordBits - 1) / kWordBits;
                for (std::size_t k = 0; k < count; ++k) {
                    ASSERT_EQ(words >> k & 1, std::uint32_t{masks[k] != 0}) << name << ", word " << k;
                    for (std::uint64_t m = masks[k]; m; m &= m - 1)
                        got.push_back(from + k * kWordBits + static_cast<std::size_t>(std::countr_zero(m)));
                }
                ASSERT_EQ(words >> count, 0u) << name;
                ASSERT_EQ(got, want) << name << ", from " << from << " to " << to;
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
        const auto set = kernels_for(id);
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
            kernels_for(id).classify(text.data() + from, kWords, got.data());
            for (std::size_t k = 0; k < kWords; ++k)
                ASSERT_TRUE(same(got[k], want[k]))
                    << filters::simd::name(id) << ", offset " << from << ", word " << k;
        }
    }
}

// The exponent letters go in where their bits are set, at every offset of
// a vector, and no other byte of the 64 changes, nor any byte beside them.
// A text that stands alone is settled by every set as the constant stage
// rewrites it: an exponent letter that becomes 'D' where its bit is set,
// "D0" in front of each character whose bit is set, the text's end
// included; texts of several words, and some that end at a word's end.
TEST(Vectors, SettleAloneMatchesTheConstantStage)
{
    std::mt19937 rng(31);
    const std::string alphabet = "0123456789.eEdD+-_ax*q(";
    for (int n = 0; n < 4000; ++n) {
        const std::size_t size = n % 10 == 0 ? 64 * (1 + rng() % 3) : rng() % 200;
        std::string text = random_text(size, alphabet, rng);
        // What the constant stage makes of it, as edits: each piece it
        // puts goes at the end of the span it copied before.
        struct Sink {
            std::vector<std::uint64_t> letters, added;
            std::size_t at = 0;
            void copy(std::size_t, std::size_t to) { at = to; }
            void put(std::string_view s)
            {
                auto& m = s == dpfixup::rules::kAddedExponent ? added : letters;
                m[at / 64] |= std::uint64_t{1} << (at % 64);
            }
        };
        const std::size_t words = size / 64 + 1;
        Sink want{std::vector<std::uint64_t>(words), std::vector<std::uint64_t>(words)};
        dpfixup::detail::scan_constants(text, want);
        std::string padded = text;
        padded.append((words + 2) * 64 - size, '\0');
        for (const Set set : filters::simd::supported()) {
            std::vector<std::uint64_t> letters(words), added(words);
            kernels_for(set).settle_alone(padded.data(), size, letters.data(), added.data());
            EXPECT_EQ(letters, want.letters) << filters::simd::name(set) << ": '" << text << "'";
            EXPECT_EQ(added, want.added) << filters::simd::name(set) << ": '" << text << "'";
        }
    }
}

TEST(Vectors, PutLettersMatchesScalar)
{
    std::mt19937_64 rng(12);
    std::mt19937 bytes(13);
    for (const Set id : filters::simd::supported()) {
        const auto set = kernels_for(id);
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
        const std::string want = dpfixup_test::staged(in);
        for (const Set id : filters::simd::supported()) {
            const filters::simd::Force force(id);
            dpfixup::Fixup f;
            const std::size_t block = 1 + rng() % 70000;
            ASSERT_EQ(feed_reads(f, even_pieces(in, block)).out, want)
                << filters::simd::name(id) << ", round " << round;
        }
    }
}

// ---- the block writer's spread and lines, with every set ----

using dpfixup::Fixup;
using dpfixup::detail::kWordBits;

// The characters the block writer classifies and spreads at a time.
constexpr std::size_t kBatchChars = dpfixup::detail::block::kBatchWords * kWordBits;

using dpfixup_test::first_difference;
using dpfixup_test::staged;

// `lines` at `at` of a text of whole lines: short filler lines with a
// constant before it (none of them long enough to mark the first of
// `lines`), then `tail`.
std::string placed(const std::string& lines, std::size_t at, std::string_view tail)
{
    const std::string filler = "      y = 2.5*x\n";
    std::string in;
    while (in.size() + 2 * filler.size() <= at)
        in += filler;
    const std::size_t rest = at - in.size(); // fewer than two fillers
    if (rest > filler.size())
        in += std::string(rest - filler.size() - 1, 'b') + '\n';
    if (in.size() < at)
        in += std::string(at - in.size() - 1, 'b') + '\n';
    return in + lines + std::string(tail);
}

// The whole lines `in` through the block path of every set in one block:
// the block writer takes them all, but the `removed` bytes that joins and
// line ends drop, and writes what the stages write.
testing::AssertionResult blocks_as_staged(const std::string& in, std::size_t removed = 0)
{
    const std::string want = staged(in);
    for (const Set id : filters::simd::supported()) {
        const filters::simd::Force force(id);
        Fixup f;
        const dpfixup_test::Fed fed = feed_reads(f, {in});
        if (fed.block_bytes + removed != in.size())
            return testing::AssertionFailure() << filters::simd::name(id) << ": the block writer took "
                                               << fed.block_bytes << " of " << in.size() - removed << " bytes";
        if (fed.out != want)
            return testing::AssertionFailure() << filters::simd::name(id) << ": "
                                               << first_difference(fed.out, want);
    }
    return testing::AssertionSuccess();
}

std::string repeat(std::string_view s, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

// Split lines (with tokens that carry their newline too), carriage
// returns and backslashes that end no split at
// every place around the end of the first stretch that the joiner lists
// its stops in, after short lines or after one longer than the joiner's
// first copy, with more lines after them: every set writes what the stages
// write.
TEST(Vectors, JoinsAroundTheEndOfAListedStretch)
{
    constexpr std::size_t kListed = dpfixup::detail::join::kStopWords * kWordBits;
    const std::string tails[] = {
        "      x = 1.23\\\n     &45*y\n      z = 2.5\n",
        "      x = 1.23\\\r\n     &45*y\r\n      z = 2.5\r\n",
        "      x = a\\b\r\r\n      y = 2.5\\ \\\n     &\n",
        "      x = 1.5\\\n     &\\\n     &2+\\\n     &.5\n",
        // tokens that carry their newline, or hold a lone carriage return
        "      x = 1.23\\\n     &45\n      z = 2.5\\\r\n     &e3\r\n",
        "      x = 1.23\\\n     &4\r5*y\n",
    };
    const std::string after = repeat("      y = 2.5*x\n", 80);
    for (const Set id : filters::simd::supported()) {
        const filters::simd::Force force(id);
        for (const std::string& tail : tails) {
            for (std::size_t at = kListed - 40; at < kListed + 40; ++at) {
                const std::string long_line = "      x = " + std::string(at - 11, 'a') + "\n";
                for (const std::string& in : {placed(tail, at, after), long_line + tail + after}) {
                    Fixup f;
                    const std::string got = feed_reads(f, {in}).out;
                    const std::string want = staged(in);
                    ASSERT_EQ(got, want) << filters::simd::name(id) << ", at " << at << ": "
                                         << first_difference(got, want);
                }
            }
        }
    }
}

// Lines whose spread or layout the block writer does in a way of its own:
// quotes taken out by the word's masks (or kept in a directive, whose '#'
// may lie words or a batch before the quote, or begin a line in the word
// after a quote), "D0" in front of a quote, the
// tab judged after the quotes, constants whose runs the words around them
// decide, lines longer than a line's first copy, and short and empty
// lines after long ones, which are not marked. `want`, where given, is
// worked out by hand from the rules: the output of the lines alone, which
// pins the reference the placements are held against.
struct LayoutCase {
    const char* name;
    std::string lines;
    std::optional<std::string> want;
    std::size_t removed = 0; // bytes the joins and line ends drop
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LayoutCase>& layout_cases()
{
    const std::string m(dpfixup::rules::linecnttxt);
    const std::string l80 = "      x = " + std::string(70, 'a'); // long: marks the next line
    const std::string xs = std::string(kBatchChars + 52, 'x'); // longer than a batch
    // Lines of around the first copy of a line, and twice that.
    std::string around_copy;
    for (const std::size_t len : {94, 95, 96, 97, 127, 128, 129, 191, 192, 193})
        around_copy += "      x = " + std::string(len - 10, 'a') + "\n";
    // A quote every 65 characters: at every offset of a word, wherever the
    // line starts, and in more than a batch.
    const std::string bs(kWordBits, 'b');
    const std::string quote_every_65 = repeat("\"" + bs, kWordBits);
    // Every string of four of a quote, '#', a newline and a letter, one
    // after another: directive lines that begin anywhere in a word, right
    // after quotes, and quotes right after and before newlines.
    std::string every_order;
    const std::string_view four = "\"#\nx";
    for (std::size_t i = 0; i < 4 * 4 * 4 * 4; ++i)
        for (std::size_t k = i, n = 0; n < 4; ++n, k /= 4)
            every_order += four[k % 4];
    static const std::vector<LayoutCase> cases = {
        // quotes
        {"quotes_in_a_statement", "      call f(\"1.5\", \"x\")\n", "      call f(1.5D0, x)\n"},
        {"quotes_then_a_name", "\"\"abc = 1.5\n\"_x\"\n", "\tabc = 1.5D0\n\t_x\n"},
        {"quotes_then_no_name", "\"\" x = 1\n\"1\"\n\"@\"\n", " x = 1\n1\n@\n"},
        {"only_quotes", "\"\n\"\"\n\"\"\"\"\"\n", "\n\n\n"},
        {"point_before_a_quote", "      x = 1.5\"\n      y = 2.\"+.5\"e3\n",
         "      x = 1.5D0\n      y = 2.D0+.5D0e3\n"},
        {"directive_keeps_quotes", "#include \"a.h\"\n#if \"1.5\"\n", "#include \"a.h\"\n#if \"1.5D0\"\n"},
        {"quoted_hash_is_no_directive", "\"#x\" \"y\"\n", "#x y\n"},
        {"lines_with_quotes_in_one_word", "\"a\"\n\"b\"\n#\"c\"\n\"\"\nd\"e\"\n", "\ta\n\tb\n#\"c\"\n\n\tde\n"},
        {"directive_quote_in_a_later_word", "#define S " + std::string(80, 'x') + " \"q\"\n\"r\"\n",
         "#define S " + std::string(80, 'x') + " \"q\"\n\tr\n"},
        {"directive_quote_in_a_later_batch", "#" + xs + "\"q\"\n\"s\"\n", "#" + xs + "\"q\"\n\ts\n"},
        {"quote_in_a_later_batch", "y" + xs + "\"q\"\n\"abc\"\n", "\ty" + xs + "q\n" + m + "\tabc\n"},
        {"a_quote_at_every_offset_of_a_word", "      x = " + quote_every_65 + "\n", "      x = " + repeat(bs, kWordBits) + "\n"},
        {"a_quote_at_every_offset_of_a_word_in_a_directive", "#define Q " + quote_every_65 + "\n",
         "#define Q " + quote_every_65 + "\n"},
        {"quotes_at_the_first_and_last_byte_of_a_word", "\"" + std::string(kWordBits - 2, 'b') + "\"\n",
         "\t" + std::string(kWordBits - 2, 'b') + "\n"},
        {"words_of_quotes", std::string(kWordBits, '"') + "\n" + std::string(2 * kWordBits, '"') + "x\n" +
                                "#" + std::string(kWordBits, '"') + "\n",
         std::nullopt},
        {"a_directive_begins_after_quotes_and_goes_on_past_a_batch",
         "\"a\"\n#\"" + xs + "\"\"q\"\n\"s\"\n", "\ta\n#\"" + xs + "\"\"q\"\n\ts\n"},
        {"a_directive_with_quotes_in_every_word_past_a_batch",
         "#if " + repeat("\"ab\" ", kBatchChars / 5 + 30) + "\n\"ab\" \"c\"\n", std::nullopt},
        {"quotes_next_to_added_exponents", "      x = \"1.5\"\"2.\"3.5\"\"\"+\"1.\"\n#if \"1.5\"\"2.\"\n",
         "      x = 1.5D02.D03.5D0+1.D0\n#if \"1.5D0\"\"2.D0\"\n"},
        {"quotes_hashes_and_newlines_in_every_order", every_order + "\n", std::nullopt},
        {"quotes_after_long_lines",
         l80 + "\n\"abc\"\n" + l80 + "\n\"ab\"\n" + l80 + "\n\"\"\n" + l80 + "\n\"#xy\"\n" + l80 + "\n#\"xy\"\n",
         l80 + "\n" + m + "\tabc\n" + l80 + "\n\tab\n" + l80 + "\n\n" + l80 + "\n" + m + "#xy\n" + l80 +
             "\n#\"xy\"\n"},
        // constants decided by the runs of the words before and after,
        // and operators, around the word and batch ends
        {"constants_and_operators",
         "      l = 1.eq.2.5 .and. x.lt.3.e5 + 2.d-3*a12.5e3 + .25 - 1e5.5 + MW2123.5e+3.5 + 4.e\"q\"\n",
         std::nullopt},
        // long lines, marked or not
        {"line_of_190", "      x = " + repeat("1.5*y + ", 18) + "z\n", std::nullopt},
        {"line_of_300_with_quotes", "      call f(\"" + repeat("ab 1.5 ", 40) + "\", 2.5)\n", std::nullopt},
        {"lines_around_the_first_copy", around_copy, std::nullopt},
        {"long_marked_lines", l80 + "\n      y = " + repeat("2.5e3*", 40) + "\n  + 3.\n", std::nullopt},
        {"marked_line_longer_than_a_batch", l80 + "\n" + repeat("a = 1.5 ", kBatchChars / 8 + 19) + "\nabc\n",
         std::nullopt},
        // split tokens that run to the end of their look-ahead line and
        // carry its newline into the line before, which is judged as it
        // was read: 73 characters with the backslash mark the margin after
        // them, 72 do not
        {"tokens_carry_their_newlines",
         "      x = " + std::string(62, 'a') + "\\\n      bc\n      y = 1.\n      x = " + std::string(61, 'a') +
             "\\\n      bc\n      y = 1.\n",
         "      x = " + std::string(62, 'a') + "bc\n\n" + m + "      \n      y = 1.D0\n      x = " +
             std::string(61, 'a') + "bc\n\n      \n      y = 1.D0\n"},
        // a line that already continues the one before gets no mark
        {"continuation_lines_after_long_ones",
         l80 + "\n     &*y\n" + l80 + "\n     0*y\n" + l80 + "\n\t1+ 12.0\n" + l80 + "\n  \t2+x\n" + l80 +
             "\n\tx = 1\n" + l80 + "\n     \"&\"*y\n" + l80 + "\n\"     &\"\n" + l80 + "\n     \"\"\n" + l80 +
             "\n     &" + std::string(70, 'c') + "\n  x\n",
         l80 + "\n     &*y\n" + l80 + "\n" + m + "     0*y\n" + l80 + "\n\t1+ 12.0D0\n" + l80 + "\n  \t2+x\n" + l80 +
             "\n" + m + "\tx = 1\n" + l80 + "\n     &*y\n" + l80 + "\n     &\n" + l80 + "\n" + m + "     \n" + l80 +
             "\n     &" + std::string(70, 'c') + "\n" + m + "  x\n"},
        // the lengths as read decide, not those written
        {"lengths_as_read",
         "      x = 1.5+" + std::string(57, 'a') + "\n  x\n      x = \"\"" + std::string(62, 'a') + "\n  x\n" + l80 +
             "\r\n  x\r\n",
         "      x = 1.5D0+" + std::string(57, 'a') + "\n  x\n      x = " + std::string(62, 'a') + "\n" + m + "  x\n" +
             l80 + "\n" + m + "  x\n",
         2},
        {"split_lines_as_read",
         "      x = " + std::string(58, 'a') + "+1.\\\n      5 y\n      x = " + std::string(59, 'a') +
             "+1.\\\n      5 y\n  x\n      x = 1\\\n      " + std::string(67, '2') + " y\n  x\n",
         "      x = " + std::string(58, 'a') + "+1.5D0\n       y\n      x = " + std::string(59, 'a') + "+1.5D0\n" + m +
             "       y\n  x\n      x = 1" + std::string(67, '2') + "\n       y\n" + m + "  x\n",
         3},
        // a look-ahead line split in turn is judged with the token it gave
        {"chain_judged_as_read",
         "      x = 1\\\n      " + std::string(60, '2') + " yy = 1.\\\n      5*z\n  x\n",
         "      x = 1" + std::string(60, '2') + "\n       yy = 1.5D0\n" + m + "      *z\n  x\n", 2},
        {"carried_newlines_with_crlf_blanks_and_empty_tokens",
         "      x = 1.\\\r\n     &5\r\n      y = 2.\\\n     & \t\n      z = 3\\\n     &\n\\\n     &\n",
         std::nullopt, 2},
        {"carried_newlines_in_a_directive_and_after_quotes",
         "#define A \"1.\\\n     &5\n\"" + std::string(70, 'q') + "\"\\\n     &1.5\n\"ab\"\n", std::nullopt},
        {"carried_newline_after_a_chain_of_joins", "      x = 1\\\n     &2*y\\\n     &3.5\n      z = 1.5\n",
         std::nullopt, 1},
        // the most carried newlines there can be: each takes 9 bytes
        {"nothing_but_carried_newlines", repeat("\\\n     &\n", 250), std::nullopt},
        // look-ahead lines that are no plain continuation line: fewer than
        // six characters before the end, with a carriage return there or a
        // split of their own, keep the split line's backslash; a lone
        // carriage return in the margin or the token is a character there
        {"short_lookaheads", "      x = 1.23\\\n  ab\n      y = 2.\\\n12345\n      z = 3.\\\n123456\n",
         "      x = 1.23D0\\\n  ab\n      y = 2.D0\\\n12345\n      z = 3.D0\n\n123456\n"},
        {"line_ends_in_the_margin", "      x = 1\\\n\n      y = 1.5\\\n  \\\n     &2\n",
         "      x = 1\\\n\n      y = 1.5D0\\\n  2\n\n     &\n"},
        {"carriage_returns_in_the_margin",
         "      x = 1.2\\\n  \r  &3*y\n      x = 1\\\n     \r\n      x = 1\\\n      \r\n      x = 1\\\n1234\r\r\n"
         "      x = 1\\\n\r2345 6*y\n",
         "      x = 1.23D0\n  \r  &*y\n      x = 1\\\n     \n      x = 1\n\n      \n      x = 1\\\n1234\r\n"
         "      x = 16\n\r2345 *y\n",
         5},
        {"lone_carriage_returns_in_the_token",
         "      x = 1.2\\\n     &3\r4*y\n      x = 1.2\\\n     &\r5*y\n      x = a\\\n     &\r\r\n",
         "      x = 1.23D0\r4\n     &*y\n      x = 1.2D0\r5\n     &*y\n      x = a\r\n\n     &\n", 3},
        {"short_lookahead_with_crlf", "      x = 1\\\r\n  ab\r\n      y = 2.5\\\r\n     &e3\r\n",
         "      x = 1\\\n  ab\n      y = 2.5D3\n\n     &\n", 4},
        // short and empty lines
        {"short_lines_after_a_long_one",
         l80 + "\nab\nc\n\nx=\nab\n1.\n\"a\"\nab\n#\nab\na\nbc\nde\n\"\"\nf\ngh\ni\njk\nl\nm\n", std::nullopt},
        {"first_short_line_after_a_long_one",
         l80 + "\n\n" + l80 + "\na\n" + l80 + "\nab\n" + l80 + "\nabc\n" + l80 + "\n1.\n", std::nullopt},
        {"empty_lines", "\n\n\n      x = 1.5\n\n\n", std::nullopt},
        {"lines_of_a_word", "      x = " + std::string(53, 'a') + "\n      y = 1." + std::string(50, ' ') + "\n",
         std::nullopt},
    };
    return cases;
}

class BlockLayout : public testing::TestWithParam<LayoutCase> {};

// The hand-worked output, where there is one, is the staged one; every
// path with every set gives it, or the staged one, with the lines at every
// place of a word at the end of the text (where the last word is partial),
// with the end of the first batch at every place of the lines' first and
// last two words, and with each of them the line that reaches the end of
// the first stretch; and the block writer takes them all.
TEST_P(BlockLayout, SameAsStagedAtEveryPlace)
{
    const LayoutCase& c = GetParam();
    const auto want = c.want ? std::optional(*c.want + "\n") : std::nullopt; // and the empty last read's line
    EXPECT_TRUE(dpfixup_test::check(c.lines, want, {.batch_edge = 2 * kWordBits, .removed = c.removed}));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, BlockLayout, testing::ValuesIn(layout_cases()),
                         [](const auto& info) { return info.param.name; });

// Inputs that end in a final read without a newline, which the block
// writer takes behind a newline of its own: a backslash or a carriage
// return at its end is a character of its line, it may be the look-ahead
// of a split line (too short, or with a token that runs to its end and
// carries no newline), and it may be empty. `want` is the whole output.
const std::vector<LayoutCase>& final_read_cases()
{
    const std::string m(dpfixup::rules::linecnttxt);
    const std::string l72 = "      x = " + std::string(62, 'a');
    static const std::vector<LayoutCase> cases = {
        {"ends_in_a_backslash", "      x = 1.5\\", "      x = 1.5D0\\\n"},
        {"a_backslash_alone", "      x = 1.5\n\\", "      x = 1.5D0\n\t\\\n"},
        {"ends_in_carriage_returns", "      x = 1.5\r", "      x = 1.5D0\r\n"},
        {"a_backslash_and_a_carriage_return", "      x = a\\\r", "      x = a\\\r\n"},
        {"a_carriage_return_alone", "      x = 1\r\n\r", "      x = 1\n\r\n", 1},
        {"empty_after_a_long_line", l72 + "a\n", l72 + "a\n\n"},
        {"marked_after_a_long_line", l72 + "a\n  x\r", l72 + "a\n" + m + "  x\r\n"},
        {"after_a_split_line", "      x = 1.23\\\n     &45*y", "      x = 1.2345D0\n     &*y\n", 1},
        {"after_a_split_line_with_crlf", "      x = 1.23\\\r\n     &45*y", "      x = 1.2345D0\n     &*y\n", 2},
        {"token_to_its_end", "      x = 1.23\\\n     &45", "      x = 1.2345D0\n     &\n", 1},
        {"token_to_a_backslash_at_its_end", "      x = 1\\\n     &2\\", "      x = 12\\\n     &\n", 1},
        {"token_to_a_carriage_return_at_its_end", "      x = 1.23\\\n     &4\r", "      x = 1.234D0\r\n     &\n",
         1},
        {"margin_to_a_carriage_return_at_its_end", "      x = 1.23\\\n12345\r", "      x = 1.23D0\n12345\r\n", 1},
        {"short_after_a_split_line", "      x = 1.23\\\n1234\r", "      x = 1.23D0\\\n1234\r\n"},
        {"empty_after_a_split_line", "      x = 1.23\\\n", "      x = 1.23D0\\\n\n"},
        {"after_a_long_split_line", l72 + "\\\n      5", l72 + "5\n" + m + "      \n", 1},
    };
    return cases;
}

class BlockFinalRead : public testing::TestWithParam<LayoutCase> {};

// Every path with every set gives the hand-worked output, at every place
// of a word, with the end of the first batch at every place of the input's
// first and last two words, fed a byte at a time too; and the block
// writer takes it all.
TEST_P(BlockFinalRead, SameAsStagedAtEveryPlace)
{
    const LayoutCase& c = GetParam();
    EXPECT_TRUE(
        dpfixup_test::check(c.lines, c.want, {.batch_edge = 2 * kWordBits, .bytewise = true, .removed = c.removed}));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, BlockFinalRead, testing::ValuesIn(final_read_cases()),
                         [](const auto& info) { return info.param.name; });

// ---- the digit runs of a batch settled a vector of words at a time ----

// n digits, not all alike, so that a run end found at the wrong place
// shows.
std::string digits(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>('0' + i % 10);
    return s;
}

// Lines that take the rare paths of the vector settling: a digit run that
// carries through a whole word of digits (of more than 64 digits, begun in
// a word before), which the additions then make a word at a time; runs in
// doubt that no constant takes, which begin constants of their own, and
// chains of them, whose words and the words after them are settled again
// a word at a time; and points after numbers that may open an operator,
// which the text decides.
const std::vector<LayoutCase>& settle_cases()
{
    const std::string d150 = digits(150);
    const std::string gap(kWordBits + 8, ' ');
    static const std::vector<LayoutCase> cases = {
        // runs through whole words: the constant's end lies words on
        {"integer_through_words", "      x = 1" + d150 + ".5*y\n", "      x = 1" + d150 + ".5D0*y\n"},
        {"integers_through_words_then_letters", "      x = 2" + d150 + "e5 + 3" + d150 + ".\n",
         "      x = 2" + d150 + "D5 + 3" + d150 + ".D0\n"},
        {"integer_through_many_words", "      x = 3" + digits(300) + ".25\n", "      x = 3" + digits(300) + ".25D0\n"},
        {"integer_longer_than_a_batch", "      x = 4" + digits(kBatchChars + 52) + ".5\n", std::nullopt},
        {"fraction_through_words", "      x = 1." + d150 + "*y + 2.5\n",
         "      x = 1." + d150 + "D0*y + 2.5D0\n"},
        {"lead_points_through_words", "      x = ." + d150 + "e3 - ." + d150 + "+1\n", std::nullopt},
        {"exponent_digits_through_words", "      x = 1.5e+" + d150 + " + 2e" + d150 + ".25\n", std::nullopt},
        {"name_digits_through_words", "      x = a" + d150 + ".5 + 1.5\n", std::nullopt},
        // runs in doubt that no constant takes, and chains of them
        {"in_doubt_after_names", "      x = a12.5 + MW2123.5e+3.5 + b1.5d0 + c2.5.2525e+33 - d9.75e-4\n",
         std::nullopt},
        // each far enough from the next that the word after it holds no
        // run in doubt of its own
        {"in_doubt_then_a_point", "      x = a12.5.*y" + gap + "- b1.5.e3" + gap + "+ c1.5.\n",
         "      x = a12.5.D0*y" + gap + "- b1.5.D3" + gap + "+ c1.5.D0\n"},
        {"chain_in_doubt", "      x = MW2123.5e+3.5e+4.5e-6.5d7.5.5\n", std::nullopt},
        {"chain_in_doubt_through_words", "      x = a1" + repeat(".2", 60) + "\n", std::nullopt},
        {"in_doubt_run_through_words", "      x = a12.5" + d150 + ".25e3\n", std::nullopt},
        {"in_doubt_then_a_fraction_through_words", "      x = a12.5." + d150 + "*y\n", std::nullopt},
        {"in_doubt_after_runs_through_words",
         "      x = 1" + d150 + ".5+a1.5 + 2." + d150 + "+a1.5 - ." + d150 + "*a1.5\n", std::nullopt},
        {"in_doubt_in_every_word", "      x = " + repeat("a1.5+", 40) + "1.5\n", std::nullopt},
        {"fraction_then_in_doubt", "      x = 1.25+a1.5\n", std::nullopt},
        // points after numbers that may open an operator
        {"operators_after_numbers", "      l = 1.eq.2 .or. 3.lt.4.and.x.gt.5.e5 .and. 6.ne.7\n", std::nullopt},
        {"operators_in_every_word", "      l = " + repeat("1.eq.2.and.", 24) + "3.\n", std::nullopt},
        {"operator_after_a_long_integer", "      l = 1" + d150 + ".eq.2\n", std::nullopt},
        {"operators_after_runs_in_doubt", "      l = a12.5.eq.b .or. x1.2.lt.3\n", std::nullopt},
        {"points_that_open_no_operator", "      x = 1.e5 + 2.d0*3.eqx + 4.ab+c - 5.e\n", std::nullopt},
        // kind parameters: the mask test lets the words of each through,
        // and the text decides; exponents whose end lies words on, or just
        // past the word of their letter or sign
        {"kinds", "      x = 1.5_8*2.5 + .5_8 + 1._8 + 2.5e-3_dp + 1e10_8 + 3.0d0_8 + 2.5E+3_wp + 1.5e_8\n",
         "      x = 1.5_8*2.5D0 + .5_8 + 1._8 + 2.5e-3_dp + 1e10_8 + 3.0d0_8 + 2.5E+3_wp + 1.5e_8\n"},
        {"kinds_and_none", "      x = 1.5e+_8 + 1.5__x - 2.5e3x_8 + 1.5e3 + 2.5 + a1.5_8 + 1.eq._8 + 1.e5_8 + 7.5\n",
         "      x = 1.5e+_8 + 1.5__x - 2.5D3x_8 + 1.5D3 + 2.5D0 + a1.5_8 + 1.eq._8 + 1.e5_8 + 7.5D0\n"},
        {"kind_after_exponent_digits_through_words",
         "      x = 1.5e+" + d150 + "_8 + 2e" + d150 + "_k + 3.d" + d150 + "*y + 4.e-" + d150 + "\n",
         "      x = 1.5e+" + d150 + "_8 + 2e" + d150 + "_k + 3.D" + d150 + "*y + 4.D-" + d150 + "\n"},
        {"kind_after_fraction_through_words", "      x = 1." + d150 + "_8 + ." + d150 + "_4 + 2." + d150 + "\n",
         "      x = 1." + d150 + "_8 + ." + d150 + "_4 + 2." + d150 + "D0\n"},
        {"kinds_in_every_word", "      x = " + repeat("1.5_8+2.5e-3_dp*", 30) + "1.5\n", std::nullopt},
        {"kinds_after_runs_in_doubt", "      x = a12.5_8 + MW2123.5e+3_8.5 + b1.5d0_k + c2.5.25e+3_8\n",
         std::nullopt},
    };
    return cases;
}

class BlockSettle : public testing::TestWithParam<LayoutCase> {};

// Each case at every place of the first eight words, at the end of the
// text: each of its words falls in every lane of the first vector and of
// the second, with the carries from the lane and the vector before. Then
// with the end of the first batch at every place of the case's first and
// last four words and a word either side, with the carries from the batch
// before; but in the middle of a case longer than eight words, whose run
// through a batch the places at the start already take across it.
TEST_P(BlockSettle, SameAsStagedInEveryLaneAndAcrossABatch)
{
    const LayoutCase& c = GetParam();
    const auto want = c.want ? std::optional(*c.want + "\n") : std::nullopt; // and the empty last read's line
    EXPECT_TRUE(dpfixup_test::check(c.lines, want,
                                    {.words = 8, .batch_edge = 4 * kWordBits, .removed = c.removed}));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, BlockSettle, testing::ValuesIn(settle_cases()),
                         [](const auto& info) { return info.param.name; });

// The places at which the lines put each of them in turn across the end
// of the first stretch: the stretch's end at its first character and at
// its newline; and the lines all before the end or all after it.
std::set<std::size_t> across_stretch(std::string_view lines)
{
    std::set<std::size_t> places = {dpfixup::kStretch - lines.size() - 1, dpfixup::kStretch + 1};
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t nl = lines.find('\n', start);
        places.insert(dpfixup::kStretch - start);
        places.insert(dpfixup::kStretch - nl);
        start = nl + 1;
    }
    return places;
}

// Lines with kind parameters at every place across the end of the first
// stretch; and with every set in blocks cut anywhere.
TEST(Vectors, KindsAcrossAStretchAndInBlocks)
{
    const std::string lines = "      x = 1.5_8*2.5 + .5_8 + 2.5e-3_dp - 1e10_8 + 3.0d0_8*1._8\n"
                              "      y = 1.5e+_8 + 2.5e3 + 2.5E+3_wp\\\n     &_4*y + 1.5\\\n     &_8\n";
    for (const std::size_t at : across_stretch(lines))
        ASSERT_TRUE(blocks_as_staged(placed(lines, at, "      z = 2.5\n"), 1)) << "at " << at;
    std::mt19937 rng(17);
    std::string in;
    while (in.size() < 3 * dpfixup::kStretch)
        in += rng() % 3 ? lines : std::string(1 + rng() % 70, 'b') + "\n";
    const std::string want = staged(in);
    for (const Set id : filters::simd::supported()) {
        const filters::simd::Force force(id);
        Fixup f;
        const std::size_t block = 1 + rng() % 70000;
        ASSERT_EQ(feed_reads(f, even_pieces(in, block)).out, want)
            << filters::simd::name(id) << ", blocks of " << block;
    }
}

} // namespace
