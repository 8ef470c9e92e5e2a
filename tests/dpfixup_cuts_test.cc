// The engine against the staged reference on inputs that make it hold
// what it must across the cuts between reads: lines cut into pieces
// anywhere, long lines, split lines cut at every place, and the runs a
// rule waits on to their end (a number's point and the letters after it,
// an exponent's digits, the blanks after a look-ahead line's margin)
// across pieces.
#include "fixup.h"
#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include "dpfixup_driver.h"
#include "dpfixup_reads.h"
#include "random_pieces.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using dpfixup::Fixup;

using dpfixup_test::feed_reads;
using dpfixup_test::staged;

// Inputs whose rules look across a run, each cut at every place and fed
// a byte at a time.
struct RunCase {
    const char* name;
    std::string in;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const std::vector<RunCase>& run_cases()
{
    const std::string x = "      x = 1.23\\\n";
    static const std::vector<RunCase> cases = {
        {"operator_after_number", "      l = 1.eq.2.5 .and. 3.lt.x\n"},
        {"exponent_after_point", "      y = 1.e5 + 2.d-3 + 3.D+7x + 4.ex\n"},
        {"exponent_digits_then_point", "      y = 1.e-5.5 + 2.d+3.5e2 + 3.e4.5 + 1e-5.5\n"},
        {"letters_after_point_to_line_end", "      y = 1.abc\n      z = 2.e\n      w = 3.\n"},
        {"points_after_point", "      y = 1..5 + 2.eq..5\n"},
        {"leading_points", ".5\n.5e3\n x*.25 a.5 1e5.5 .5.5\n"},
        {"names_and_numbers", "      x = a12.5 + b1.5 + _1.5e3 + \x7f" "2.5 + \x80" "2.5\n"s},
        {"signs_after_exponent", "      x = 2.5e-3-4.5 + 1.5-2.5e3 + 1e+x\n"},
        {"quotes_and_tab", "\"\"\"abc\" = 1.5\n\"1\"\n\"\"a\n#\"1.5\"\n"},
        {"join_into_constant", x + "     &45*y\n"},
        {"join_makes_a_name", "      a\\\n     &12.5*y\n"},
        {"join_of_point_letters", "      y = 1.e\\\n     &q.x*2\n"},
        {"blanks_before_token", x + "     &  \t  67 + z\n"},
        {"blanks_to_line_end", x + "     &   \t \n"},
        {"token_takes_newline", x + "     &45+y\n"},
        {"token_takes_backslash", x + "     &45\\\n     &67*y\n"},
        {"short_lookahead_split_again", x + "ab\\\n     &5*y\n"},
        {"backslash_in_margin", x + "    \\\\\n     &5*y\n"},
        {"crlf_everywhere", "      x = 1.5\r\n" + x.substr(0, x.size() - 1) + "\r\n     &45*y\r\n\r"},
        {"cr_before_backslash", "      x = 1.5\r\\\n     &5*y\r\r\n"},
        {"split_chain", "      a = 1\\\n     &2*b\\\n     &3*c\\\n\\\n     &(d)\n"},
        {"split_at_end_of_input", x},
        {"split_then_short_last_read", x + "ab"},
        {"directive_after_long", "      x = " + std::string(70, 'a') + "\n#if 1.5\n\"ab\"\n"},
        {"kinds", "      x = 1.5_8*2.5 + .5_8 + 1._8 + 2.5e-3_dp + 1e10_8 + 3.0d0_8 + 2.5E+3_wp\n"
                  "      y = 1.5e_8 + 1.5e+_8 + 1.5__x + 1.e5_8 + 1.e_8 + 2.5e3x_8 + 1.5_\n      z = 2.5e-3\n"},
        {"kinds_after_joins", "      x = 1.5\\\n     &_8*y + 2.5e\\\n     &-3_8 + 1.e\\\n     &_8\n"},
    };
    return cases;
}

class CutRuns : public testing::TestWithParam<RunCase> {};

TEST_P(CutRuns, SameAsStagesForEveryCut)
{
    EXPECT_TRUE(dpfixup_test::check(GetParam().in, std::nullopt, {.bytewise = true}));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, CutRuns, testing::ValuesIn(run_cases()),
                         [](const auto& info) { return info.param.name; });

// Long runs that a rule must see past, held across many pieces: letters
// after a number's point, ended by a point, by another character or by the
// line end; blanks and tabs after a look-ahead line's margin; and lines of
// every kind far longer than a piece. Some runs fill the pieces they are
// held in exactly (the point or the exponent letter and sign held with
// them).
TEST(CutRuns, LongRunsAcrossPieces)
{
    const std::string letters(100000, 'q');
    const std::string blanks = std::string(50000, ' ') + std::string(50000, '\t');
    constexpr std::size_t kHeldPiece = dpfixup::detail::HeldRun::kPiece;
    const std::vector<std::string> inputs = {
        "      y = 1." + letters + ".x\n",
        "      y = 1." + letters + "*x\n",
        "      y = 1.e" + letters + "\n",
        "      y = 1." + letters,
        "      x = 1.23\\\n     &" + blanks + "45*y\n",
        "      x = 1.23\\\n     &" + blanks + "\n",
        "      x = 1.23\\\n     &" + letters + "\\\n     &5*y\n",
        std::string(100000, '"') + "a = 1.5\n" + std::string(100000, '7') + ".5\n",
        "#"s + std::string(100000, '"') + "\n" + std::string(80, 'a') + "\n  x\n",
        "      y = 1.5e+" + std::string(100000, '7') + "_8*x + 1.5e-" + std::string(100000, '7') + "\n",
        "      y = 1." + std::string(100000, '7') + "_8*x + 2.e" + std::string(100000, '7') + "_8\n",
        "      y = 1." + std::string(kHeldPiece - 1, 'q') + ".x + 2.e" + std::string(2 * kHeldPiece - 1, 'q') + "\n",
        "      y = 1.5e-" + std::string(kHeldPiece - 2, '7') + "_8 + 1.5d" + std::string(kHeldPiece - 1, '7') + "\n",
        "      x = 1.23\\\n     &" + std::string(kHeldPiece, '\t') + "45*y\n",
    };
    std::mt19937 rng(5);
    Fixup holding_none = dpfixup_test::holding_no_line();
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string want = staged(inputs[k]);
        Fixup f;
        ASSERT_EQ(feed_reads(f, {inputs[k]}).out, want) << "input " << k;
        for (std::size_t max_piece : {7, 4096, 70000}) {
            const auto pieces = random_pieces(inputs[k], max_piece, rng);
            ASSERT_EQ(feed_reads(f, pieces).out, want) << "input " << k << ", pieces up to " << max_piece;
            ASSERT_EQ(feed_reads(holding_none, pieces).out, want)
                << "holding no line, input " << k << ", pieces up to " << max_piece;
        }
    }
}

// Random lines heavy in what the rules look at, long and short, split
// lines among them, fed in random pieces to reused objects, holding lines
// at a cut and holding none.
TEST(CutRuns, RandomInputsInRandomPieces)
{
    std::mt19937 rng(77);
    const std::string alphabet = "0123456789..eEdDqx_+-*/() \t\"#\\\\\r\n\x7f\x80"s;
    const std::vector<std::string> line_starts = {"", "     &", "     &  ", "#", "\"", "a", "\\\n"};
    Fixup reused;
    Fixup holding_none = dpfixup_test::holding_no_line();
    for (int round = 0; round < 400; ++round) {
        std::string in;
        const int lines = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int l = 0; l < lines; ++l) {
            in += line_starts[rng() % line_starts.size()];
            const std::size_t len = round % 20 == 0
                                        ? std::uniform_int_distribution<std::size_t>(0, 20000)(rng)
                                        : std::uniform_int_distribution<std::size_t>(0, 100)(rng);
            for (std::size_t i = 0; i < len; ++i)
                in += alphabet[rng() % alphabet.size()];
            in += rng() % 3 == 0 ? "\\\n" : "\n";
        }
        const std::string want = staged(in);
        const std::size_t max_piece = std::uniform_int_distribution<std::size_t>(1, 3000)(rng);
        const auto pieces = random_pieces(in, max_piece, rng);
        ASSERT_EQ(feed_reads(reused, pieces).out, want) << "round " << round << ": " << testing::PrintToString(in);
        ASSERT_EQ(feed_reads(holding_none, pieces).out, want)
            << "holding no line, round " << round << ": " << testing::PrintToString(in);
    }
}

// The output of an unfinished line is kept back while it is short, so an
// input that breaks off leaves only whole lines written; a long one goes
// out as it is decided, so that memory stays bounded.
TEST(Output, UnfinishedLineKeptBackWhileShort)
{
    for (const std::size_t held : {std::size_t{0}, dpfixup::kHeldLine}) {
        Fixup f(filters::simd::active(), held);
        filters::OutBuf out;
        f.feed("a = 1\n      x = 1.5", out);
        EXPECT_EQ(out.str(), "\ta = 1\n") << "holding " << held;
        out.clear();
        f.feed("\n      x = 1.23\\\n", out);
        EXPECT_EQ(out.str(), "      x = 1.5D0\n") << "holding " << held;
        out.clear();

        const std::size_t n = 4 * dpfixup::kKeptOutput;
        std::string long_line(n + 1, 'b');
        long_line[0] = '\n';
        f.feed(long_line, out);
        EXPECT_GT(out.size(), n / 2) << "holding " << held;
        EXPECT_LE(out.size(), long_line.size() + 100) << "holding " << held;
    }
}

// A run held across pieces makes output as long as itself when it is let
// go; that goes to the drain of the output buffer in pieces as it is
// written, so that the buffer holds no more than the output of one piece
// of input and a constant, never a copy of the run. Without a drain it
// all stays. With every instruction set.
TEST(Output, RunLetGoDrainedInPieces)
{
    constexpr std::size_t kRun = 20 * dpfixup::detail::HeldRun::kPiece;
    const std::string letters(kRun, 'q');
    const std::string digits(kRun, '7');
    const std::string blanks(kRun, ' ');
    const std::vector<std::string> inputs = {
        "      y = 1." + letters + ".x\n",
        "      y = 1." + letters + "\n",
        "      y = 1.e" + letters + "*x\n",
        "      y = 1.5e-" + digits + "*x\n",
        "      x = 1.23\\\n     &" + blanks + "45*y\n",
    };
    // Besides a piece's own output: that of a line kept back while short,
    // the stretch of the run just written and a few characters more.
    constexpr std::size_t kMostHeld = dpfixup::kKeptOutput + dpfixup::kStretch + 64;
    std::mt19937 rng(9);
    for (const filters::simd::Set set : filters::simd::supported()) {
        const filters::simd::Force force(set);
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            const std::string want = staged(inputs[k]);
            const std::string where = std::string(filters::simd::name(set)) + ", input " + std::to_string(k);
            for (std::size_t max_piece : {4096, 70000, 300000}) {
                Fixup f;
                filters::OutBuf out;
                std::string got;
                std::size_t drains = 0, most = 0;
                out.set_drain([&] {
                    ++drains;
                    most = std::max(most, out.size());
                    got += out.view();
                    out.clear();
                });
                for (auto piece : random_pieces(inputs[k], max_piece, rng)) {
                    f.feed(piece, out);
                    most = std::max(most, out.size());
                    got += out.view();
                    out.clear();
                }
                f.finish(out);
                got += out.view();
                ASSERT_EQ(got, want) << where << ", pieces up to " << max_piece;
                EXPECT_GT(drains, 0u) << where;
                EXPECT_LE(most, max_piece + kMostHeld) << where << ", pieces up to " << max_piece;
            }
            Fixup f;
            EXPECT_EQ(feed_reads(f, {inputs[k]}).out, want) << "no drain, " << where;
        }
    }
}

// The block writer takes all the whole lines of a plain block, split lines
// whose look-ahead is in the block included: its join removes a backslash
// from each (a token that carries its newline puts that in the
// backslash's place); the last line, the final read, it takes when the
// input ends.
TEST(BlockWriter, TakesTheWholeLinesOfABlock)
{
    const std::string lines[] = {
        "      x = 1.5*y + 2.5e-3*z - 3.d0/w\n",
        "      y = 1.23\\\n",
        "     &45*y + f(1.5, 2.5) - .25\n",
        "c     a comment of \"text\"\n",
        "#ifdef A\n",
        "      z = 1.\\\n",
        "     &5\n",
    };
    constexpr std::size_t kLines = std::size(lines);
    std::string in;
    std::size_t joins = 0;
    for (std::size_t i = 0; in.size() < 3 * dpfixup::kStretch; ++i) {
        in += lines[i % kLines];
        joins += i % kLines == 1;
    }
    const std::string last = "      z = 2.5";
    Fixup f;
    const dpfixup_test::Fed fed = feed_reads(f, {in + last});
    EXPECT_EQ(fed.block_bytes, in.size() + last.size() - joins);
    EXPECT_EQ(fed.out, staged(in + last));
}

// A line that a cut goes through, and a split line whose look-ahead lies
// beyond the cut, are held until the rest comes, and then go through the
// block writer too: whatever the cut, it takes every line, the final read
// among them, with every instruction set. The split lines include a token
// that carries its newline, a chain of them and one with CR LF.
TEST(BlockWriter, TakesTheLinesAroundEveryCut)
{
    const std::string in = "      x = 1.5*y + 2.5e-3*z - 3.d0/w\n"
                           "      y = 1.23\\\n"
                           "     &45*y + f(1.5, 2.5) - .25\\\n"
                           "     &5e3*x + \"q\"\n"
                           "c     a comment of \"text\"\r\n"
                           "#ifdef A\n"
                           "      z = 1.\\\r\n"
                           "     &5\n"
                           "      w = 2.5\\\n"
                           "     &e3\n"
                           "      v = 7.5*w\n";
    // All of it as one block: the joins and the dropped carriage returns
    // make the text a few bytes shorter. The final read goes through the
    // block writer too.
    Fixup whole;
    const std::size_t taken = feed_reads(whole, {in}).block_bytes;
    ASSERT_GE(taken, in.size() - 5);
    const std::string last = "      z = 2.5";
    const std::string want = staged(in + last);
    const std::string_view all = in;
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            Fixup f(set);
            const dpfixup_test::Fed fed = feed_reads(f, {all.substr(0, cut), all.substr(cut), last});
            ASSERT_EQ(fed.block_bytes, taken + last.size()) << filters::simd::name(set) << ", cut at " << cut;
            ASSERT_EQ(fed.out, want) << filters::simd::name(set) << ", cut at " << cut;
        }
    }
}

// Lines that run on for many words with no safe byte, so that a cut
// between reads can fall nowhere the rules start afresh: the block writer
// writes each up to the word of the first character whose rewrite waits on
// what follows, carries the rules' state from there into the next part,
// and takes every byte, whatever the cuts and with every instruction set,
// also holding no line at a cut. The runs end in a split line, a lone or
// dropped carriage return, the final read, and a run that waits on its end
// (a point's letters, an exponent's digits) after the state was carried.
TEST(BlockWriter, CarriesRunsWithNoSafeByteAcrossCuts)
{
    auto times = [](std::string_view s, std::size_t n) {
        std::string r;
        while (n-- > 0)
            r += s;
        return r;
    };
    struct Case {
        const char* name;
        std::string in;
        std::size_t dropped; // bytes the joins (their backslashes) and the carriage returns drop
    };
    const std::string x = "      x=";
    const Case cases[] = {
        {"sums", x + times("1.5+2.5e-3-", 40) + "7\n", 0},
        {"exponents_then_points", x + times("2.5e-3.e5+1.e+3.5-7.d-4.d+", 30) + "1\n", 0},
        {"leading_points", x + times("+.25-1e5.e3+.5e+.5-7.e.5+", 30) + "1\n", 0},
        {"digits_then_fraction", x + std::string(300, '7') + ".5+1\n", 0},
        {"name", x + std::string(400, 'b') + "1.5\n", 0},
        {"names_digits", x + times("a12.5e3+a1.2.3.4e+5-1e+3.5+MW2123.5-", 12) + "2\n", 0},
        {"operators", x + times("1.eq.2.and.3.lt.x.or.4.D+5-", 16) + "e\n", 0},
        {"kinds", x + times("1.5_8+2.5e-3_dp+1._8-1.e5_8+2.5E+3_wp+", 10) + "1.5\n", 0},
        {"exponent_letters", x + times("1.5d+3-2.5Q-3+3.e4-.5E5+1.D0-", 14) + "2\n", 0},
        {"lone_carriage_returns", x + times("1.5\r+2.5e\r-3", 30) + "\r\n", 1},
        {"split_line", x + times("1.5+2.5-", 30) + "1.23\\\n     &45*y\n", 1},
        {"split_line_crlf", x + times("1.5+2.5-", 30) + "1.23\\\r\n     &45*y\n", 2},
        {"exponent_split_crlf", x + times("1.5+2.5-", 30) + "1.5e\\\r\n     &-3_8*y\n", 2},
        {"final_read", x + times("1.5+2.5-", 30) + "1.5", 0},
        {"letters_after_carry", x + times("1.5+", 40) + "1." + std::string(300, 'q') + ".x-2\n", 0},
        {"exponent_after_carry", x + times("1.5+", 40) + "1.5e+" + std::string(300, '7') + "_8-2\n", 0},
    };
    std::mt19937 rng(11);
    // Fed whole, cut in two at every place (a sample where `every_cut` is
    // false), a byte at a time and in random pieces.
    auto check = [&](const std::string& where, std::string_view in, std::size_t dropped, bool every_cut,
                     Fixup& f) {
        const std::string want = staged(in);
        const dpfixup_test::Fed bytewise = feed_reads(f, dpfixup_test::even_pieces(in, 1));
        ASSERT_EQ(bytewise.out, want) << where << ", a byte at a time";
        ASSERT_EQ(bytewise.block_bytes, in.size() - dropped) << where << ", a byte at a time";
        for (std::size_t cut = 0; cut <= in.size(); cut += every_cut ? 1 : in.size() / 7) {
            const dpfixup_test::Fed fed = feed_reads(f, {in.substr(0, cut), in.substr(cut)});
            ASSERT_EQ(fed.out, want) << where << ", cut at " << cut;
            ASSERT_EQ(fed.block_bytes, in.size() - dropped) << where << ", cut at " << cut;
        }
        for (const std::size_t max_piece : {3, 70, 200}) {
            const dpfixup_test::Fed fed = feed_reads(f, random_pieces(in, max_piece, rng));
            ASSERT_EQ(fed.out, want) << where << ", pieces up to " << max_piece;
        }
    };
    for (const Case& c : cases) {
        for (const filters::simd::Set set : filters::simd::supported()) {
            for (const std::size_t held : {std::size_t{0}, dpfixup::kHeldLine}) {
                Fixup f(set, held);
                // The run starts after the last blank: at every offset of a
                // word.
                for (std::size_t shift = 0; shift < dpfixup::detail::kWordBits; ++shift) {
                    const std::string in = x + std::string(shift, ' ') + c.in.substr(x.size());
                    const std::string where = std::string(c.name) + ", shifted " + std::to_string(shift) + ", " +
                                              std::string(filters::simd::name(set)) + ", holding " +
                                              std::to_string(held);
                    check(where, in, c.dropped, shift == 0, f);
                }
            }
        }
    }
}

// Feeds each of `inputs` in random pieces of up to each of `max_pieces`
// bytes and whole, with every instruction set, holding lines at a cut and
// holding none: the output is the staged one, and the block writer takes
// as many bytes as when the input is fed whole, every line joined.
void check_in_random_pieces(const std::vector<std::string>& inputs, std::initializer_list<std::size_t> max_pieces,
                            unsigned seed)
{
    std::mt19937 rng(seed);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string& in = inputs[k];
        const std::string want = staged(in);
        Fixup whole;
        const std::size_t taken = feed_reads(whole, {in}).block_bytes;
        for (const filters::simd::Set set : filters::simd::supported()) {
            for (const std::size_t held : {std::size_t{0}, dpfixup::kHeldLine}) {
                Fixup f(set, held);
                std::vector<std::size_t> sizes(max_pieces);
                sizes.push_back(in.size());
                for (const std::size_t max_piece : sizes) {
                    const dpfixup_test::Fed fed = feed_reads(f, random_pieces(in, max_piece, rng));
                    const std::string where = "input " + std::to_string(k) + ", " +
                                              std::string(filters::simd::name(set)) + ", holding " +
                                              std::to_string(held) + ", pieces up to " + std::to_string(max_piece);
                    ASSERT_TRUE(fed.out == want) << where << ": " << dpfixup_test::first_difference(fed.out, want);
                    ASSERT_EQ(fed.block_bytes, taken) << where;
                }
            }
        }
    }
}

// Runs far longer than a stretch whose rewrite waits on their end, the
// letters after a point and an exponent's digits, at a line's start, after
// a safe byte and after runs whose state was carried; and quotes before a
// line's head, which the output drops: the block writer holds each until
// its end comes, then writes it a stretch at a time, and takes every
// byte, however it is cut and with every instruction set. A run that a
// backslash ends, which a split line's look-ahead may go on with, is held
// whole, as a line is.
TEST(BlockWriter, WaitsOnLongRunsThenWritesThem)
{
    const std::string letters(3 * dpfixup::kStretch + 77, 'q');
    const std::string digits(2 * dpfixup::kStretch + 5, '7');
    const std::string sums = "1.5+2.5e-3-1.5+2.5e-3-1.5+2.5e-3-1.5+2.5e-3-1.5+2.5e-3-1.5+2.5e-3-1.5+2.5e-3-";
    const std::vector<std::string> inputs = {
        "1." + letters + ".x\n",
        "      y = 1." + letters + "*x\n",
        "      y=" + sums + "1.e" + letters + ".and.b\n",
        "      y=" + sums + "1." + letters,
        "      y = 2.5e+" + digits + "_8*x + 1.5d-" + digits + "\n",
        "      y=" + sums + "2.5E" + digits + "*x\r\n",
        "      y = 1." + letters + "\\\n     &.x\n",
        std::string(3 * dpfixup::kStretch, '"') + "      x = 1.5\n" + std::string(dpfixup::kStretch, '"') + "\n  x\n",
        std::string(dpfixup::kStretch, '"') + "a\"\"b\"\"\"1\"\"." + std::string(dpfixup::kStretch, '"') + "5e3\n",
        "#" + std::string(2 * dpfixup::kStretch, '"') + "1.5\n",
    };
    check_in_random_pieces(inputs, {7, 4096}, 13);
}

// Split lines whose look-ahead lies past a cut, each part of them longer
// than a held line: the split line itself, the blanks after the
// look-ahead's margin, its token, and the rest of the look-ahead after the
// token; with tokens that run to their line's end, CR LF, chains of
// splits, and the input ending in the look-ahead. The block writer writes
// the split line up to its first undecided word, holds the blanks apart,
// joins once the token has ended, and takes every byte, however it is cut
// and with every instruction set.
TEST(BlockWriter, JoinsLongSplitLinesAcrossCuts)
{
    const std::string sums = [] {
        std::string r;
        while (r.size() < 3 * dpfixup::kStretch)
            r += "1.5+2.5e-3-a12.5+";
        return r;
    }();
    const std::string blanks = std::string(dpfixup::kStretch, ' ') + "\t " + std::string(dpfixup::kStretch, ' ');
    const std::string digits(dpfixup::kStretch + 9, '7');
    const std::string rest = " *y + " + sums + "2\n";
    const std::string x = "      x = ";
    const std::vector<std::string> inputs = {
        x + sums + "1.23\\\n     &45*y\n",
        x + "1.23\\\n     &45" + rest,
        x + "1.23\\\n     &" + blanks + "45*y\n",
        x + "1.23\\\n     &" + blanks + "45" + rest,
        x + sums + "1.23\\\n     &" + blanks + digits + "e5" + rest,
        x + "1.23\\\n     &" + blanks + "45\n      y = 1\n",
        x + "1.23\\\n     &" + blanks + "\n      y = 1\n",
        x + "1.23\\\r\n     &" + blanks + "45\r\n",
        x + sums + "1.\\\n     &" + blanks + "e5\\\n     &" + blanks + "5" + rest,
        x + "1.23\\\n     &" + blanks,
        x + "1.23\\\n     &" + blanks + "45",
        x + sums + "1.23\\\n     &" + digits,
    };
    check_in_random_pieces(inputs, {61, 5000}, 17);
    // A look-ahead whose blanks wait apart, joined before its line has
    // ended: 73 long as read with its token, it marks the line after it.
    const std::string first = x + std::string(106, 'b') + "+1.23\\\n     &      ";
    const std::string second = "45 *y" + std::string(56, 'a');
    const std::string third = "\n  x\n";
    const std::vector<std::string_view> reads = {first, second, third};
    const std::string in = first + second + third;
    // A split line whose head comes after many quotes, whole in a read;
    // and a look-ahead whose margin is quotes, joined before its line has
    // ended, whose rest has its head only in the next read (then it is
    // marked after the long split line).
    const std::string quoted = std::string(300, '"') + "ab = 1.5+2.5\\\n";
    const std::string lookahead = "     &5*y\n";
    const std::string long_split = x + std::string(106, 'b') + "+1.23\\\n\"\"\"\"\"\"45 ";
    const std::string head_later = "y = 1\n";
    // A look-ahead read up to a carriage return or a backslash after its
    // token, which the next read shows to be a line end, a lone one or a
    // split.
    const std::string split_start = x + std::string(106, 'b') + "+1.23\\\n     &45";
    const std::vector<std::pair<std::string, std::string>> ends = {
        {"\r", "6*y\n"}, {"\r", "\n  x\n"}, {"\r\r", "6*y\n"}, {"\r\r", "\n  x\n"}, {"\\", "\n     &67*y\n"}, {"\\\r", "\n     &67*y\n"}, {"\\", "*y\n"},
    };
    for (const filters::simd::Set set : filters::simd::supported()) {
        Fixup f = dpfixup_test::holding_no_line(set);
        ASSERT_EQ(feed_reads(f, reads).out, staged(in)) << filters::simd::name(set);
        ASSERT_EQ(feed_reads(f, {quoted, lookahead}).out, staged(quoted + lookahead)) << filters::simd::name(set);
        ASSERT_EQ(feed_reads(f, {long_split, head_later}).out, staged(long_split + head_later)) << filters::simd::name(set);
        // A token moved to its split line over several reads: the
        // look-ahead, 129 long as read with it, marks the line after it.
        const std::string digits(60, '7'), more_digits(60, '7');
        const std::string last = "7*y\n  x\n";
        const std::string first_part = x + std::string(106, 'b') + "+1.23\\\n     &" + digits;
        ASSERT_EQ(feed_reads(f, {first_part, more_digits, last}).out, staged(first_part + more_digits + last))
            << filters::simd::name(set);
        // The token moved up to the end of a read, and ended by the blanks
        // that begin the next: they are no margin blanks.
        const std::string to_read_end = first_part + more_digits;
        const std::string blanks_next = "  &  + 3.x\n";
        ASSERT_EQ(feed_reads(f, {to_read_end, blanks_next}).out, staged(to_read_end + blanks_next))
            << filters::simd::name(set);
        // Margins that end in a carriage return, before a token that runs
        // to its line's end: the margin's line keeps it.
        const std::string split_line = x + std::string(106, 'b') + "+1.23\\\n";
        for (const std::string& margin : {std::string("     \r45"), std::string(8, '\r') + "45\r"}) {
            const std::string first_read = split_line + margin;
            const std::string next = "\n  x\n";
            ASSERT_EQ(feed_reads(f, {first_read, next}).out, staged(first_read + next))
                << filters::simd::name(set) << ", " << testing::PrintToString(margin);
        }
        for (const auto& [end, next] : ends) {
            const std::string first_read = split_start + end;
            ASSERT_EQ(feed_reads(f, {first_read, next}).out, staged(first_read + next))
                << filters::simd::name(set) << ", " << testing::PrintToString(end + next);
        }
    }
}

// A line of 10 MB read in pieces of 256 KiB, as the program reads its
// input, each piece in an allocation of its own: the block writer takes
// all of it, up to the last safe byte of each piece, and the output handed
// on after a piece is about that piece's own, no copy of the line.
TEST(BlockWriter, TakesALongLineInPieces)
{
    constexpr std::size_t kLine = 10'000'000;
    constexpr std::size_t kPiece = 256 * 1024;
    const std::string term = "1.5*y + \"q\"*2.5e-3 - a12/x ";
    const std::string term_out = "1.5D0*y + q*2.5D-3 - a12/x ";
    std::string in = "      x = ";
    std::string want = in;
    while (in.size() < kLine) {
        in += term;
        want += term_out;
    }
    in += "\n";
    want += "\n\n";
    Fixup f;
    filters::OutBuf out;
    std::string got;
    std::size_t most = 0;
    for (std::size_t at = 0; at < in.size(); at += kPiece) {
        const std::string_view piece = std::string_view(in).substr(at, kPiece);
        const auto own = std::make_unique_for_overwrite<char[]>(piece.size());
        std::copy(piece.begin(), piece.end(), own.get());
        f.feed({own.get(), piece.size()}, out);
        most = std::max(most, out.size());
        got += out.view();
        out.clear();
    }
    EXPECT_EQ(f.block_bytes(), in.size());
    f.finish(out);
    got += out.view();
    ASSERT_TRUE(got == want) << dpfixup_test::first_difference(got, want);
    // A piece's output, and the tail of the piece before it.
    EXPECT_LE(most, kPiece + term.size());
}

// Runs whose fate depends on how the run before them was decided: the
// fraction after a name's digits is a constant of its own ("a12.5"),
// which may take the run after it in turn, in chains of points and
// exponents. The block writer decides them all, at every place in its
// 64-character words, with every instruction set, and a join may make
// them.
TEST(BlockWriter, DecidesRunsAfterANamesDigits)
{
    const std::string runs[] = {
        "MW2123.5",    "a12.5e3",    "a1.2.3.4e+5", "a1e+3.5",  "1.2.3.4.5", "x.e+3.5e-1",
        ".5.5.5",      "1e5.5.5",    "a1.2e+3.4",   "b9.9.9e-9.9", "a1.e+5.5", "a1.2.eq.3.5",
        "a1.2.3.e-4.5", "_7.5D0.5d+2",
    };
    for (const filters::simd::Set set : filters::simd::supported()) {
        const filters::simd::Force force(set);
        for (const std::string& r : runs) {
            for (std::size_t shift = 0; shift < 2 * dpfixup::detail::kWordBits; ++shift) {
                // The runs at every place of a word, also split by a join
                // that puts them together.
                const std::string in = std::string(shift, 'b') + "\n      x = " + r + "*y + " + r +
                                       "\n      y = " + r.substr(0, r.size() / 2) + "\\\n     &" +
                                       r.substr(r.size() / 2) + "*z\n";
                const std::string want = staged(in);
                Fixup f;
                const dpfixup_test::Fed fed = feed_reads(f, {in});
                ASSERT_EQ(fed.block_bytes, in.size() - 1)
                    << filters::simd::name(set) << ", " << r << ", shift " << shift;
                ASSERT_EQ(fed.out, want) << filters::simd::name(set) << ", " << r << ", shift " << shift;
            }
        }
    }
}

// The same runs around the end of a stretch and in blocks cut at random,
// where the writers hand over to each other.
TEST(BlockWriter, RunsAfterANamesDigitsAroundStretchAndBlockEnds)
{
    constexpr std::size_t kStretch = dpfixup::kStretch;
    const std::string filler = "      y = 2.5*y + a1.5\n";
    const std::string doubt = "      x = MW2123.5e+3.5 + a1.2.3.4 + b7\\\n     &.5e-3.5*z\n";
    std::mt19937 rng(12);
    for (std::size_t at = kStretch - 2 * doubt.size(); at < kStretch + doubt.size(); ++at) {
        std::string in(at % filler.size(), ' ');
        in += '\n';
        while (in.size() + filler.size() <= at)
            in += filler;
        in.append(at - in.size(), 'a');
        in += doubt + filler;
        const std::string want = staged(in);
        Fixup f;
        ASSERT_EQ(feed_reads(f, {in}).out, want) << "at " << at;
        ASSERT_EQ(feed_reads(f, random_pieces(in, 5000, rng)).out, want) << "at " << at;
    }
}


// ---- runs at every place of a word, and long lines cut anywhere ----

// Through the engine holding no line at a cut, with the algorithms of
// `set`: every line across a cut meets the code that takes lines across
// cuts.
std::string engine(const std::vector<std::string_view>& pieces, filters::simd::Set set)
{
    Fixup f = dpfixup_test::holding_no_line(set);
    return feed_reads(f, pieces).out;
}

// Text whose constants the mask arithmetic decides as the byte-at-a-time
// rules do: runs after a name's digits, points then letters (operators such as
// ".eq." against exponents such as "1.e5"), quotes in and around numbers,
// and letters after a point that run on past a word.
const std::vector<std::string>& word_fragments()
{
    static const std::vector<std::string> fragments = {
        "MW2123.5",     "a12.5e3",      "a1.2.3.4e+5", "a1e+3.5",     "1.2.3.4.5",   "x.e+3.5e-1",
        ".5.5.5",       "1e5.5.5",      "a1.2e+3.4",   "b9.9.9e-9.9", "a1.e+5.5",    "a1.2.eq.3.5",
        "a1.2.3.e-4.5", "_7.5D0.5d+2",  "1.eq.2",      "3.lt.x.and.4.e5", "1.e.2", "2.x.y", "1.e5", "2.d-3",
        "3.D+7x",       "4.ex",         "1..5",        "2.eq..5",     ".5e3",        "1.abc",
        "\"1.5\"",      "1.5\"e3",      "1\"2.5",      "\"\".5\"\"",  "2.5e\"3",     "1.\"eq.2",
        "1." + std::string(70, 'q') + ".x", "1." + std::string(70, 'q') + "*x", "1.e" + std::string(70, 'x'),
        std::string(70, '7') + ".5", "p1 . p2",  "\x7f" "2.5 \x80" "2.5",
        "1.5_8",        ".5_8",         "1._8",        "2.5e-3_dp",   "1e10_8",      "3.0d0_8",
        "2.5E+3_wp",    "1.5e_8",       "1.5e+_8",     "1.5__x",      "1.e5_8",      "a1.5e3_8",
        "1.5e+" + std::string(70, '7') + "_8", "1.5e" + std::string(70, '7') + "x_8",
    };
    return fragments;
}

// Every fragment at every place of the words, with every instruction set:
// the blanks after the first run ("1 ") move what follows through all 64
// places, twice, across the end of the first batch of words; on the next
// line after the first.
TEST(Words, DecideRunsAtEveryPlaceOfAWord)
{
    constexpr std::size_t kWord = dpfixup::detail::kWordBits;
    constexpr std::size_t kChunk = dpfixup::detail::block::kBatchWords * kWord;
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (const std::string& r : word_fragments()) {
            for (std::size_t shift = 0; shift < 2 * kWord; ++shift) {
                std::string body;
                while (body.size() < 3 * kWord)
                    body += r + "*y+" + r + "/(" + r + ") ";
                for (const std::string start : {"      x = 1 ", "#x = 1 ", "\"\"\"\"  x = 1 "}) {
                    const std::string in = start + std::string(shift + kChunk - 2 * kWord, ' ') + body +
                                           "\n" + body;
                    ASSERT_EQ(engine({in}, set), staged(in))
                        << filters::simd::name(set) << ", " << r << ", shift " << shift << ", " << start;
                }
            }
        }
    }
}

// A line cut into two pieces at every place: the cut lies across words,
// across constants and across the letters after a point.
TEST(Words, PiecesCutAtEveryPlace)
{
    const std::string line = "      y = 1.5*x + a12.5e-3*\"b\" - 1.eq.2 + 3.e5/.25 + 1." +
                             std::string(40, 'q') + ".x + 7.d2*(2.5e\"3)\"\" + b9.9.9e-9.9 - .5.5.5" +
                             " + 1.abc + 2.5 + 3.0d0 + a1.2.3.e-4.5 + p1 . p2 + 4.ex\n";
    const std::string in = line + "#" + line;
    const std::string want = staged(in);
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            const std::string_view all = in;
            ASSERT_EQ(engine({all.substr(0, cut), all.substr(cut)}, set), want)
                << filters::simd::name(set) << ", cut at " << cut;
        }
    }
}

// Random long lines heavy in what the rules look at, in random pieces,
// with every instruction set, holding lines at a cut and holding none.
TEST(Words, RandomLongLinesInRandomPieces)
{
    std::mt19937 rng(31);
    const std::string alphabet = "0123456789..eEdDqx_+-*/() \t\"\"\x7f\x80"s;
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (int round = 0; round < 40; ++round) {
            std::string in = round % 4 == 0 ? "#" : "      ";
            const std::size_t len = std::uniform_int_distribution<std::size_t>(100, 40000)(rng);
            for (std::size_t i = 0; i < len; ++i)
                in += alphabet[rng() % alphabet.size()];
            in += "\n      x = 1.5\n";
            const std::string want = staged(in);
            const std::size_t max_piece = std::uniform_int_distribution<std::size_t>(200, 8000)(rng);
            const auto pieces = random_pieces(in, max_piece, rng);
            ASSERT_EQ(engine(pieces, set), want) << filters::simd::name(set) << ", round " << round;
            Fixup f(set);
            ASSERT_EQ(feed_reads(f, pieces).out, want) << filters::simd::name(set) << ", round " << round;
        }
    }
}

} // namespace
