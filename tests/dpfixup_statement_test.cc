// The constant rules over a statement and its continuation lines, read as
// one text (statement.h): a number that the generator wrapped onto the
// next line is one number.

#include "statement.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "dpfixup_driver.h"
#include "dpfixup_reads.h"
#include "fixup.h"
#include "outbuf.h"
#include "rules.h"
#include "simd/dispatch.h"
#include "staged.h"
#include "stages.h"

namespace {

using dpfixup::LineRole;
using dpfixup::Role;

// The constant stage of the lines of an input, no line split: the roles
// decided line by line, each line compared with the one before as the
// layout compares it, and each statement's lines rewritten together.
std::vector<std::string> rewrite_lines(std::vector<std::string> lines)
{
    std::vector<LineRole> roles;
    std::size_t prevlen = 0;
    for (const std::string& line : lines) {
        roles.push_back(dpfixup::line_role(line, prevlen));
        prevlen = dpfixup::is_directive(line) ? 0 : line.size();
    }
    std::string scratch;
    const std::span all(lines);
    const std::span all_roles(roles);
    for (std::size_t begin = 0; begin < lines.size();) {
        std::size_t end = begin + 1;
        while (end < lines.size() && roles[end].role != Role::opens)
            ++end;
        dpfixup::rewrite_statement(all.subspan(begin, end - begin), all_roles.subspan(begin, end - begin), scratch);
        begin = end;
    }
    return lines;
}

// The constant stage of one line on its own.
std::string rewrite_alone(std::string line)
{
    std::string scratch;
    dpfixup::rewrite_constants(line, scratch);
    return line;
}

struct StatementCase {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
};

void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.name; }

// A line read over-long, 74 characters, that ends in "+1.".
const std::string kOverLong = "      f = " + std::string(61, 'x') + "+1.";

const std::vector<StatementCase>& statement_cases()
{
    static const std::vector<StatementCase> cases = {
        // the generators' wraps: a digit in column 6 and blanks after it,
        // or '&' and a blank
        {"mantissa_digits", {"      f = x+1.13", "     1   83557E-4*x"}, {"      f = x+1.13", "     1   83557D-4*x"}},
        {"after_point", {"      f = x+5.", "     1   4E+0*x"}, {"      f = x+5.", "     1   4D+0*x"}},
        {"exponent_letter", {"      f = x+9.5", "     1   E-3*x"}, {"      f = x+9.5", "     1   D-3*x"}},
        {"exponent_sign", {"      f = x+1.5E", "     1   -3*x"}, {"      f = x+1.5D", "     1   -3*x"}},
        {"fraction_digit", {"      f = x+1.", "     1   5*x"}, {"      f = x+1.", "     1   5D0*x"}},
        {"integer_then_point", {"      f = x-629", "     & ./7.*y"}, {"      f = x-629", "     & .D0/7.D0*y"}},
        {"integer_then_exponent", {"      f = x+12", "     1   E5*y"}, {"      f = x+12", "     1   D5*y"}},
        {"integer_digits", {"      f = x+12", "     1   34*y"}, {"      f = x+12", "     1   34*y"}},
        {"number_ends_at_line_end", {"      f = x+1.5", "     1   *y"}, {"      f = x+1.5D0", "     1   *y"}},
        {"kind_parameter", {"      f = x+1.5", "     1   _8*y"}, {"      f = x+1.5", "     1   _8*y"}},
        {"operator", {"      f = a.and.b.or.1.", "     1   eq.x"}, {"      f = a.and.b.or.1.", "     1   eq.x"}},
        {"long_integer_then_point",
         {"      f = x - 49260335747886001377046555712795866629", "     & ./100000000000000000000000000.*y**2"},
         {"      f = x - 49260335747886001377046555712795866629", "     & .D0/100000000000000000000000000.D0*y**2"}},
        {"exponent_digits", {"      f = x+1.5E-1", "     1   2*y"}, {"      f = x+1.5D-1", "     1   2*y"}},
        {"exponent_digits_then_kind", {"      f = x+1.5E-1", "     1   2_8*y"}, {"      f = x+1.5E-1", "     1   2_8*y"}},
        {"two_wraps_in_a_number",
         {"      f = x+1.234567", "     1   8901234", "     2   5*y"},
         {"      f = x+1.234567", "     1   8901234", "     2   5D0*y"}},
        {"number_ends_where_the_last_line_ends", {"      f = x+1", "     1   .5"}, {"      f = x+1", "     1   .5D0"}},
        // tab form: at most five blanks, a tab and a digit
        {"tab_form", {"      f = x+1.", "\t1 5*x"}, {"      f = x+1.", "\t1 5D0*x"}},
        {"tab_form_after_blanks", {"      f = x+1.", "  \t2\t5*x"}, {"      f = x+1.", "  \t2\t5D0*x"}},
        {"tab_form_sixth_blank", {"      f = x+1.", "\t1     5*x"}, {"      f = x+1.", "\t1     5D0*x"}},
        // a line read over-long makes the next one a continuation line,
        // with no margin
        {"marked_line", {kOverLong, "5*x"}, {kOverLong, "5D0*x"}},
        {"marked_line_leading_blanks", {kOverLong, "  5*x"}, {kOverLong, "  5D0*x"}},
        {"marked_line_sixth_blank", {kOverLong, "5     *x"}, {kOverLong, "5D0     *x"}},
        {"marked_after_a_directive", {"#define X" + std::string(70, 'x'), "5     *x"}, {"#define X" + std::string(70, 'x'), "5     *x"}},
        {"short_line_is_not_marked", {kOverLong, "5"}, {kOverLong.substr(0, kOverLong.size() - 1) + ".D0", "5"}},
        {"marked_quotes_do_not_count", {kOverLong, "\"5\""}, {kOverLong.substr(0, kOverLong.size() - 1) + ".D0", "\"5\""}},
        // lines between that take no part
        {"comment_line_between",
         {"      f = 2.0*x+1.", "! note 2.5", "     &5*x"},
         {"      f = 2.0D0*x+1.", "! note 2.5D0", "     &5D0*x"}},
        {"empty_line_between", {"      f = x+1.", "", "     &5*x"}, {"      f = x+1.", "", "     &5D0*x"}},
        {"blank_line_between", {"      f = x+1.", " \t ", "     &5*x"}, {"      f = x+1.", " \t ", "     &5D0*x"}},
        {"star_comment_between", {"      f = x+1.", "* note", "     &5*x"}, {"      f = x+1.", "* note", "     &5D0*x"}},
        {"indented_comment_between", {"      f = x+1.", "   ! 1.5", "     &5*x"}, {"      f = x+1.", "   ! 1.5D0", "     &5D0*x"}},
        {"directives_between",
         {"      f = x+1.", "#ifdef FOO", "#define C 2.5", "#endif", "     &5*x"},
         {"      f = x+1.", "#ifdef FOO", "#define C 2.5D0", "#endif", "     &5D0*x"}},
        {"marked_comment_line_continues",
         {kOverLong, "! note", "     &5*x"},
         {kOverLong, "! note", "     &5D0*x"}},
        // statement text: up to a comment, without the blanks at its end
        {"comment_after_text", {"      f = x+ ! term a", "     &.1*x"}, {"      f = x+ ! term a", "     &.1D0*x"}},
        {"comment_after_number", {"      f = x+1. ! 2.", "     &5*x"}, {"      f = x+1. ! 2.D0", "     &5D0*x"}},
        {"trailing_blanks", {"      f = x+1.   ", "     &5*x"}, {"      f = x+1.   ", "     &5D0*x"}},
        {"trailing_tab", {"      f = x+1.\t", "     &5*x"}, {"      f = x+1.\t", "     &5D0*x"}},
        {"blanks_after_the_margin", {"      f = x+1.", "     &  \t 5*x"}, {"      f = x+1.", "     &  \t 5D0*x"}},
        {"bang_in_a_string",
         {"      write(*,*) 'it''s !', 1.", "     &5"},
         {"      write(*,*) 'it''s !', 1.", "     &5D0"}},
        {"string_from_the_line_before",
         {"      s = 'ab", "     &!c' // f(1.", "     &5)"},
         {"      s = 'ab", "     &!c' // f(1.", "     &5D0)"}},
        {"comment_after_a_string", {"      s = 'a'!1.", "     &5"}, {"      s = 'a'!1.D0", "     &5"}},
        // no continuation
        {"next_statement", {"      f = x+1.", "      g = 5*x"}, {"      f = x+1.D0", "      g = 5*x"}},
        {"tab_then_no_digit", {"      f = x+1.", "     \tg = 5.*x"}, {"      f = x+1.D0", "     \tg = 5.D0*x"}},
        {"zero_in_column_6", {"      f = x+1.", "     05*x"}, {"      f = x+1.D0", "     05*x"}},
        {"label", {"      f = x+1.", "   10 g = 5.*x"}, {"      f = x+1.D0", "   10 g = 5.D0*x"}},
        {"c_in_column_1_is_a_statement", {"      f = x+1.", "c 5", "     &5*x"}, {"      f = x+1.D0", "c 5", "     &5*x"}},
        {"continuation_with_no_statement", {"     &1.5", "     &e3"}, {"     &1.5", "     &D3"}},
        {"quote_in_the_margin", {"      f = x+1.", "\"     &5*x"}, {"      f = x+1.", "\"     &5D0*x"}},
    };
    return cases;
}

// The output of the staged reference reading statements, and of the
// engine reading them with `set`, of an input fed whole.
std::string staged_statements(std::string_view in)
{
    dpfixup::detail::StagedLoop loop(dpfixup::Reading::statements);
    return dpfixup_test::feed_reads(loop, {in}).out;
}
std::string engine_statements(filters::simd::Set set, const std::vector<std::string_view>& reads,
                              std::size_t held_line = dpfixup::kHeldLine)
{
    dpfixup::Fixup f(set, held_line);
    f.set_reading(dpfixup::Reading::statements);
    return dpfixup_test::feed_reads(f, reads).out;
}
std::string engine_statements(filters::simd::Set set, std::string_view in)
{
    return engine_statements(set, std::vector<std::string_view>{in});
}

// The lines of `in`, each with a newline.
std::string text_of(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& line : lines)
        s += line + '\n';
    return s;
}

// Checks the engine against the reference on `in` with every set, the
// input at every offset of a word and with its lines across the end of
// the block writer's first batch.
testing::AssertionResult engine_as_staged(std::string_view in)
{
    constexpr std::size_t kBatchBytes = dpfixup::detail::block::kBatchWords * dpfixup::detail::kWordBits;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < dpfixup::detail::kWordBits; ++i)
        offsets.push_back(i);
    for (std::size_t nl = 0; nl <= in.size() && nl < kBatchBytes; nl = in.find('\n', nl + 1)) {
        for (std::size_t d = 0; d < 3 && nl + d <= kBatchBytes; ++d)
            offsets.push_back(kBatchBytes - nl - d);
        if (nl == std::string_view::npos)
            break;
    }
    for (const std::size_t off : offsets) {
        // Filler of comment lines, which take no part in any statement.
        std::string input;
        while (input.size() + 2 <= off) {
            const std::size_t len = std::min<std::size_t>(off - input.size() - 1, 70);
            input += '*';
            input.append(len - 1, 'c');
            input += '\n';
        }
        if (input.size() < off)
            input += "\n";
        input += in;
        const std::string want = staged_statements(input);
        for (const filters::simd::Set set : filters::simd::supported()) {
            const std::string got = engine_statements(set, input);
            if (got != want)
                return testing::AssertionFailure()
                       << filters::simd::name(set) << ", case at byte " << off << ": "
                       << dpfixup_test::first_difference(got, want);
        }
    }
    return testing::AssertionSuccess();
}

class Statements : public testing::TestWithParam<StatementCase> {};

TEST_P(Statements, ReadAsOneText)
{
    const StatementCase& c = GetParam();
    EXPECT_EQ(rewrite_lines(c.in), c.out);
}

TEST_P(Statements, ThroughTheEngine) { EXPECT_TRUE(engine_as_staged(text_of(GetParam().in))); }

// The engine reading statements gives the output of the reference for
// `in` cut into two reads at every place, and fed a byte at a time, with
// every set, holding lines at a cut and holding none.
testing::AssertionResult cut_anywhere_as_staged(const std::string& in)
{
    const std::string want = staged_statements(in);
    const std::string_view whole = in;
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (const std::size_t held : {dpfixup::kHeldLine, dpfixup_test::kHoldNoLine}) {
            for (std::size_t cut = 0; cut <= in.size(); ++cut) {
                const std::string got = engine_statements(set, {whole.substr(0, cut), whole.substr(cut)}, held);
                if (got != want)
                    return testing::AssertionFailure() << filters::simd::name(set) << ", held line " << held
                                                       << ", cut at " << cut << ": "
                                                       << dpfixup_test::first_difference(got, want);
            }
            std::vector<std::string_view> bytes;
            for (std::size_t i = 0; i < in.size(); ++i)
                bytes.push_back(whole.substr(i, 1));
            if (const std::string got = engine_statements(set, bytes, held); got != want)
                return testing::AssertionFailure() << filters::simd::name(set) << ", held line " << held
                                                   << ", a byte at a time: "
                                                   << dpfixup_test::first_difference(got, want);
        }
    }
    return testing::AssertionSuccess();
}

TEST_P(Statements, ThroughTheEngineCutAnywhere) { EXPECT_TRUE(cut_anywhere_as_staged(text_of(GetParam().in))); }

// Statements next to split lines, whose joins change the lines the
// statements are read from: a join that makes a directive, one that takes
// a look-ahead's text away, a look-ahead read longer than 72 characters
// before a marked line, and a split line ending in a carriage return.
TEST(Statements, NextToJoinsThroughTheEngine)
{
    const std::string x70(70, 'x');
    const std::string inputs[] = {
        "      f = x+1.\n\\\n     &#d 1\n     &5*x\n",
        "#define A 1\\\n     &" + x70 + "+1\n.5*y\n",
        // read 76 characters long, 71 in the text: the line after it is marked
        "#define A 1\\\n     &23456 " + std::string(61, 'x') + "+1.\n5*y\n",
        "      f = x+1\\\n     &23\n     &.5\n",
        "      f = x+1\\\n     \"23/\n     &.5\n",
        "      f = x+1.\\\r\n     &2 3\n     &5\n",
        "      f = y\\\n     &" + x70 + "+1\n.5*y",
    };
    for (const std::string& in : inputs)
        EXPECT_TRUE(cut_anywhere_as_staged(in)) << testing::PrintToString(in);
}

// A long line taken in parts whose rest, after the last part, starts with
// '#': it is no directive, and the line after it is compared with the
// whole line's length as read.
TEST(Statements, RestOfALineTakenInPartsThroughTheEngine)
{
    std::string line = "      x = ";
    while (line.size() < 150)
        line += "a*";
    const std::string in = line + "#1.\n5*y\n";
    const std::string want = staged_statements(in);
    const std::string_view reads[] = {std::string_view(in).substr(0, line.size()), std::string_view(in).substr(line.size())};
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (const std::size_t held : {dpfixup::kHeldLine, dpfixup_test::kHoldNoLine}) {
            const std::string got = engine_statements(set, {reads[0], reads[1]}, held);
            EXPECT_EQ(got, want) << filters::simd::name(set) << ", held line " << held << ": "
                                 << dpfixup_test::first_difference(got, want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Statements, testing::ValuesIn(statement_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Statements, Roles)
{
    struct RoleCase {
        std::string line;
        std::size_t prevlen;
        Role role;
        std::size_t text_start;
    };
    const RoleCase cases[] = {
        {"      x = 1", 0, Role::opens, 0},
        {"     &x", 0, Role::continues, 6},
        {"     1   x", 0, Role::continues, 9},
        {"\t1x", 0, Role::continues, 2},
        {"     \t9 x", 0, Role::continues, 8},
        {"     0x", 0, Role::opens, 0},
        {"      \t1x", 0, Role::opens, 0}, // six blanks: no tab form
        {"", 0, Role::apart, 0},
        {"   ", 0, Role::apart, 0},
        {"  ! x", 0, Role::apart, 0},
        {"* x", 0, Role::apart, 0},
        {"#if 1", 0, Role::apart, 0},
        {"#if 1", 80, Role::apart, 0},
        {"x = 1", 73, Role::continues, 0},
        {"  x", 73, Role::continues, 2},
        {"* x", 73, Role::continues, 0},
        {"   ", 73, Role::continues, 3},
        {"x", 73, Role::opens, 0},
        {"x = 1", 72, Role::opens, 0},
        {"     &x", 73, Role::continues, 6}, // a continuation line as read keeps its margin
        {"\"\"\"x", 73, Role::opens, 0},        // three characters only with its quotes
    };
    for (const RoleCase& c : cases) {
        const LineRole r = dpfixup::line_role(c.line, c.prevlen);
        EXPECT_EQ(r.role, c.role) << "'" << c.line << "' after " << c.prevlen;
        EXPECT_EQ(r.text_start, c.text_start) << "'" << c.line << "' after " << c.prevlen;
    }
}

// Statements of one line, with characters that end a number or that a
// rule looks at, among them '!' and apostrophes: each is rewritten as the
// constant stage rewrites it alone.
TEST(Statements, OneLineAsAlone)
{
    static constexpr char kAlphabet[] = "10.eDd+-a_*\"'! \t";
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    for (int n = 0; n < 20000; ++n) {
        std::string line = "x";
        for (std::size_t len = rng() % 12; len-- > 0;)
            line += kAlphabet[pick(rng)];
        EXPECT_EQ(rewrite_lines({line}), std::vector<std::string>{rewrite_alone(line)}) << "'" << line << "'";
    }
}

// A statement wrapped at any place between two characters that are no
// blanks, onto one continuation line or two, is rewritten as it is on one
// line: the lines put back together are the line rewritten alone.
TEST(Statements, WrappedAnywhereAsOnOneLine)
{
    const std::string statements[] = {
        "      x = 1.5*y+2.5e-3-1e10", "      x = 3.0d0/f(1.5,2.5)", "      x = a12.5+b1.5e3",
        "      y = .5+x*.25e2",       "      l = 1.eq.2.5.or.x",    "      x = 1.5_8+2.5e-3_dp+1._8",
        "      x = 1.5-2.5e3+1.e5",   "      x = 12+34.+56e7",       "      x = 7.d2*1.5e_8",
    };
    const std::string margin = "     &";
    for (const std::string& s : statements) {
        const std::string want = rewrite_alone(s);
        auto wrappable = [&](std::size_t k) { return k > 6 && s[k - 1] != ' ' && s[k] != ' '; };
        for (std::size_t k = 7; k < s.size(); ++k) {
            if (!wrappable(k))
                continue;
            const auto got = rewrite_lines({s.substr(0, k), margin + s.substr(k)});
            EXPECT_EQ(got[0] + got[1].substr(margin.size()), want) << "'" << s << "' wrapped at " << k;
            for (std::size_t j = k + 1; j < s.size(); ++j) {
                if (!wrappable(j))
                    continue;
                const auto got3 = rewrite_lines({s.substr(0, k), margin + s.substr(k, j - k), margin + s.substr(j)});
                EXPECT_EQ(got3[0] + got3[1].substr(margin.size()) + got3[2].substr(margin.size()), want)
                    << "'" << s << "' wrapped at " << k << " and " << j;
            }
        }
    }
}

// Random statements wrapped at random places onto continuation lines of
// every kind, with comment lines, directives and blank lines between them,
// comments after them, strings, quotes, carriage returns and lines read
// over-long, in inputs of several batches: the engine with every set
// reads them as the reference does.
void check_random_inputs(bool strings_and_comments)
{
    // Apostrophes and '!' come last: the inputs without them take the
    // lines that may continue a statement only.
    static constexpr std::string_view kPieces[] = {
        "1", "23", "4.", ".5", "6.7", "e", "E", "d", "D", "+", "-", "_8", "x", "ab", "eq.", ".and.", "*", "/",
        "(", ")", " ", "\"", "\t", ",", "=", "[", "\\", "'", "''", "!"};
    const std::size_t pieces = std::size(kPieces) - (strings_and_comments ? 0 : 3);
    static constexpr std::string_view kMargins[] = {"     &", "     1   ", "     2", "\t1", "  \t3 ", "     &  \t",
                                                    "\"     &", "     \"1"};
    static constexpr std::string_view kApart[] = {"* 2.", "", "   ", "#if 1", "#define C 2.5", "c 1.", "! note 1.5"};
    const std::size_t aparts = std::size(kApart) - (strings_and_comments ? 0 : 1);
    std::mt19937 rng(strings_and_comments ? 28 : 29);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    for (int round = 0; round < 60; ++round) {
        std::string in;
        while (in.size() < 3 * dpfixup::detail::block::kBatchWords * dpfixup::detail::kWordBits) {
            std::string text = "      x = ";
            // Now and then a statement far longer than a line, which the
            // engine takes in parts.
            for (std::size_t n = 1 + pick(40) + (pick(10) == 0 ? 2000 : 0); n-- > 0;)
                text += kPieces[pick(pieces)];
            // Wrapped at random places, each line ending with what the
            // generators or people put there now and then.
            std::size_t from = 0;
            bool first = true;
            while (from < text.size()) {
                const std::size_t longest = pick(20) == 0 ? 6000 : first ? 90 : 30;
                const std::size_t len = std::min(text.size() - from, 1 + pick(longest));
                std::string line = first ? "" : std::string(kMargins[pick(std::size(kMargins))]);
                if (!first && pick(8) == 0)
                    line.clear(); // marked, after a line read over-long
                line += text.substr(from, len);
                from += len;
                first = false;
                if (pick(10) == 0)
                    line += "   ";
                if (strings_and_comments && pick(12) == 0)
                    line += " ! c 1.";
                if (pick(20) == 0)
                    line += '\r';
                in += line + '\n';
                if (pick(8) == 0)
                    in += std::string(kApart[pick(aparts)]) + '\n';
            }
        }
        const std::string want = staged_statements(in);
        // Fed whole, and in reads of random lengths.
        std::vector<std::string_view> reads;
        for (std::size_t at = 0; at < in.size();) {
            const std::size_t n = std::min(in.size() - at, 1 + pick(3000));
            reads.push_back(std::string_view(in).substr(at, n));
            at += n;
        }
        for (const filters::simd::Set set : filters::simd::supported()) {
            const std::string got = engine_statements(set, in);
            ASSERT_EQ(got, want) << filters::simd::name(set) << ", round " << round << ": "
                                 << dpfixup_test::first_difference(got, want);
            const std::string cut = engine_statements(set, reads, round % 2 ? dpfixup::kHeldLine : 0);
            ASSERT_EQ(cut, want) << filters::simd::name(set) << ", round " << round << ", in reads: "
                                 << dpfixup_test::first_difference(cut, want);
        }
    }
}

TEST(Statements, RandomInputsThroughTheEngine) { check_random_inputs(true); }
TEST(Statements, RandomInputsWithoutStringsThroughTheEngine) { check_random_inputs(false); }

// An object that has finished an input takes the next one afresh, also
// after a long line that it took in parts to the end of the input.
TEST(Statements, EachInputAfreshThroughTheEngine)
{
    std::string long_line = "      x = ", long_comment = "!";
    while (long_line.size() < 400)
        long_line += "a*";
    while (long_comment.size() < 400)
        long_comment += " c";
    const std::string inputs[] = {long_line, long_line + "\n", long_comment + " ", "      s = 'a\n     &b"};
    // A long statement line whose text ends in a number and blanks, read
    // up to the blanks: the next line goes on with the number.
    const std::string next = "      y = " + std::string(200, 'y') + "+1.   \n     &5\n" + kOverLong + "\n5*x\n";
    const std::string_view reads[] = {std::string_view(next).substr(0, 216), std::string_view(next).substr(216)};
    const std::string want = staged_statements(next);
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (const std::size_t held : {dpfixup::kHeldLine, dpfixup_test::kHoldNoLine}) {
            for (const std::string& first : inputs) {
                dpfixup::Fixup f(set, held);
                f.set_reading(dpfixup::Reading::statements);
                std::vector<std::string_view> bytes;
                for (std::size_t i = 0; i < first.size(); ++i)
                    bytes.push_back(std::string_view(first).substr(i, 1));
                dpfixup_test::feed_reads(f, bytes);
                const std::string got = dpfixup_test::feed_reads(f, {reads[0], reads[1]}).out;
                EXPECT_EQ(got, want) << filters::simd::name(set) << ", held line " << held << ", after "
                                     << testing::PrintToString(first.substr(0, 20));
            }
        }
    }
}

// Lines across the end of a read that the engine takes in parts: the
// part, and the rest of the line after it, are read with the role and the
// length of the whole line. Each case is fed in the reads given, with
// every set, after `before`, a whole input fed to the same object first.
TEST(Statements, LineInPartsAsStaged)
{
    struct PartsCase {
        const char* name;
        std::string before;
        std::vector<std::string> reads;
        std::size_t held;
    };
    const std::size_t none = dpfixup_test::kHoldNoLine, held = dpfixup::kHeldLine;
    auto repeat = [](std::string_view s, std::size_t n) {
        std::string r;
        for (; n > 0; --n)
            r += s;
        return r;
    };
    const std::string over_long = "      x = " + std::string(60, 'y') + "+1.\n5*x\n";
    const PartsCase cases[] = {
        // a start whose characters but blanks are quotes is no blank line
        {"quote_then_read_end", "", {std::string(140, ' ') + "\"", "mu\" = 1.\n     &5\n"}, none},
        {"quote_then_name", "", {std::string(140, ' ') + "\"m", "u\" = 1.\n     &5\n"}, none},
        {"quotes_and_blanks", "", {std::string(130, '"') + "       ", "x = 1.\n     &5\n"}, none},
        {"quote_in_a_long_indent", "", {std::string(100, ' ') + "\"" + std::string(32900, ' '), "mu\" = 1.\n     &5\n"},
         held},
        // the rest of a line after a part is no directive for its '#'
        {"hash_after_the_part", "", {"      x = " + std::string(120, 'y') + "+(", "#1.\n5*x\n"}, none},
        {"hash_after_long_parts", "", {"      x = " + repeat("y*", 16500) + "(", "#1.\n5*x\n"}, held},
        // and the rest of a directive is a directive's
        {"directive_in_parts", "", {"#define X " + repeat("x ", 70), "\n* 1.\n     &5\n"}, none},
        // an input that ended in a line taken in parts leaves no part open
        {"after_a_directive_in_parts", "#define X " + std::string(200, 'x') + ")", {over_long}, none},
        {"after_a_long_directive_in_parts", "#define X " + repeat("x)", 16600), {over_long}, held},
    };
    for (const PartsCase& c : cases) {
        std::string whole;
        std::vector<std::string_view> reads;
        for (const std::string& r : c.reads) {
            whole += r;
            reads.push_back(r);
        }
        const std::string want = staged_statements(whole);
        for (const filters::simd::Set set : filters::simd::supported()) {
            dpfixup::Fixup f(set, c.held);
            f.set_reading(dpfixup::Reading::statements);
            if (!c.before.empty())
                dpfixup_test::feed_reads(f, {c.before});
            const std::string got = dpfixup_test::feed_reads(f, reads).out;
            EXPECT_EQ(got, want) << c.name << ", " << filters::simd::name(set) << ": "
                                 << dpfixup_test::first_difference(got, want);
        }
    }
}

// The staged line loop reading statements whole: the joins, carriage
// returns, the final read and the layout around the statements it holds.
TEST(Statements, ThroughTheStagedLoop)
{
    struct LoopCase {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::string mark(dpfixup::rules::linecnttxt);
    const LoopCase cases[] = {
        {"wrapped_number", "      f = x+1.\n     &5*x\n", "      f = x+1.\n     &5D0*x\n\n"},
        {"crlf", "      f = x+1.\r\n     &5*x\r\n", "      f = x+1.\n     &5D0*x\n\n"},
        {"no_final_newline", "      f = x+1.\n     &5*x", "      f = x+1.\n     &5D0*x\n"},
        {"statements_in_turn", "      f = x+1.\n      g = 2.\n     &5\n      h = 3.\n",
         "      f = x+1.D0\n      g = 2.\n     &5D0\n      h = 3.D0\n\n"},
        {"lines_between_keep_their_places", "      f = x+1.\n! a\n#if 1\n\n     &5*x\n",
         "      f = x+1.\n! a\n#if 1\n\n     &5D0*x\n\n"},
        {"number_after_a_join", "      x = y+1\\\n     &23*z+4\n     &.5\n",
         "      x = y+123\n     &*z+4\n     &.5D0\n\n"},
        {"marked_line", kOverLong + "\n5*x\n", kOverLong + "\n" + mark + "5D0*x\n\n"},
        {"marked_with_a_tab", kOverLong + "\nx5*y\n",
         kOverLong.substr(0, kOverLong.size() - 1) + ".D0\n" + mark + "\tx5*y\n\n"},
        // quotes go after the constants are read, and end a number as
        // they do on one line
        {"quotes_end_numbers", "      f = \"x\"+1.\n     &\"5\"*x\n", "      f = x+1.D0\n     &5*x\n\n"},
    };
    for (const LoopCase& c : cases) {
        dpfixup::detail::StagedLoop loop(dpfixup::detail::Reading::statements);
        filters::OutBuf out;
        loop.feed(c.in, out);
        loop.finish(out);
        EXPECT_EQ(out.str(), c.out) << c.name;
    }
}

} // namespace
