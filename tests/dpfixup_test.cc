#include "classify.h"
#include "constants.h"
#include "kernels.h"
#include "simd/dispatch.h"
#include "fixup.h"
#include "stages.h"

#include <gtest/gtest.h>

#include "dpfixup_driver.h"
#include "dpfixup_reads.h"
#include "every_string.h"
#include "random_pieces.h"
#include "textgen.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using dpfixup::fixup;
using dpfixup::linecnttxt;
using dpfixup_test::feed_reads;

// ---- stage 1: split-token join -------------------------------------------

struct JoinCase {
    const char* name;
    std::string line;      // ends in "\\\n"
    std::string lookahead; // the next read
    bool joined;
    std::string line_out;
    std::string lookahead_out;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

const std::vector<JoinCase>& join_cases()
{
    const std::string x = "      x = 1.23\\\n";
    static const std::vector<JoinCase> cases = {
        {"token_ends_at_star", x, "     &45*y\n", true, "      x = 1.2345", "     &*y\n"},
        {"blanks_after_margin_stay", x, "     &  67 + z\n", true, "      x = 1.2367",
         "     &   + z\n"},
        {"tab_and_blank_after_margin", x, "     &\t 5/2\n", true, "      x = 1.235",
         "     &\t /2\n"},
        {"token_ends_at_close", x, "     &5)\n", true, "      x = 1.235", "     &)\n"},
        {"empty_token", x, "     &(a+b)\n", true, "      x = 1.23", "     &(a+b)\n"},
        {"tab_inside_token", x, "     &45\ty*z\n", true, "      x = 1.2345\ty", "     &*z\n"},
        {"token_takes_newline", x, "     &45+y\n", true, "      x = 1.2345+y\n", "     &"},
        {"token_takes_backslash", x, "     &45\\\n", true, "      x = 1.2345\\\n", "     &"},
        {"margin_is_not_searched", x, "12345*67\n", true, "      x = 1.2367\n", "12345*"},
        {"newline_is_no_blank", x, "      \n", true, "      x = 1.23\n", "      "},
        {"final_read_without_newline", x, "     &45*y", true, "      x = 1.2345", "     &*y"},
        {"margin_only", x, "     &", true, "      x = 1.23", "     &"},
        {"backslash_alone", "\\\n", "     &abc def\n", true, "abc", "     & def\n"},
        {"short_lookahead", x, "     \n", false, "      x = 1.23\\", "     \n"},
        {"short_final_read", x, "abc", false, "      x = 1.23\\", "abc"},
        {"empty_final_read", x, "", false, "      x = 1.23\\", ""},
    };
    return cases;
}

class Join : public testing::TestWithParam<JoinCase> {};

TEST_P(Join, CompletesSplitToken)
{
    const JoinCase& c = GetParam();
    ASSERT_TRUE(dpfixup::ends_in_split(c.line));
    std::string line = c.line;
    std::string lookahead = c.lookahead;
    EXPECT_EQ(dpfixup::join_split(line, lookahead), c.joined);
    EXPECT_EQ(line, c.line_out);
    EXPECT_EQ(lookahead, c.lookahead_out);
}

// The split line and its look-ahead as the input, through every writer.
TEST_P(Join, ThroughEveryWriter)
{
    const JoinCase& c = GetParam();
    EXPECT_TRUE(dpfixup_test::check(c.line + c.lookahead, std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Join, testing::ValuesIn(join_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Join, OnlyBackslashRightBeforeNewlineSplits)
{
    EXPECT_TRUE(dpfixup::ends_in_split("\\\n"));
    EXPECT_FALSE(dpfixup::ends_in_split("a\\b\n"));
    EXPECT_FALSE(dpfixup::ends_in_split("a\\"));
    EXPECT_FALSE(dpfixup::ends_in_split("a\\ \n"));
    EXPECT_FALSE(dpfixup::ends_in_split(""));
}

// ---- stage 2: constants --------------------------------------------------

struct LineCase {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LineCase>& constant_cases()
{
    static const std::vector<LineCase> cases = {
        {"point", "      x = 1.5*y", "      x = 1.5D0*y"},
        {"exponent_minus", "      x = 2.5e-3", "      x = 2.5D-3"},
        {"exponent_plus", "      x = 2.5E+3*y", "      x = 2.5D+3*y"},
        {"integer_exponent", "      x = 1e10", "      x = 1D10"},
        {"integer_upper_exponent", "      y = 2E5", "      y = 2D5"},
        {"already_double", "      x = 3.0d0", "      x = 3.0D0"},
        {"stays_double", "      x = 1.5D0*2.0D+3", "      x = 1.5D0*2.0D+3"},
        {"trailing_point", "      x = 1.", "      x = 1.D0"},
        {"point_then_exponent", "      y = 1.e5", "      y = 1.D5"},
        {"point_exponent_no_digits", "      y = 7.d2", "      y = 7.D2"},
        {"integer", "      x = 12", "      x = 12"},
        {"integer_then_real", "      x = 10*2.5", "      x = 10*2.5D0"},
        {"arguments", "      x = f(1.5,2.5)", "      x = f(1.5D0,2.5D0)"},
        {"names_with_digits", "      x = a(2)*b12", "      x = a(2)*b12"},
        {"name_then_fraction", "      x = a12.5", "      x = a12.5"},
        {"underscore_name", "      x = x_1.5", "      x = x_1.5"},
        {"hash_line", "#define a 1.5", "#define a 1.5D0"},
        {"line_start", "1.5", "1.5D0"},
        {"leading_point", "      y = .5", "      y = .5D0"},
        {"leading_point_at_line_start", ".5", ".5D0"},
        {"leading_point_exponent", "      y = x*.25e2", "      y = x*.25D2"},
        {"leading_point_in_parens", "      y = f(.5)-.5e-3", "      y = f(.5D0)-.5D-3"},
        {"leading_point_after_operator", "      l = x.eq..5", "      l = x.eq..5D0"},
        {"point_after_name_is_not_leading", "      if (x.eq.5) y = a.5",
         "      if (x.eq.5) y = a.5"},
        {"signed_after_point", "      x = 1.5-2.5", "      x = 1.5D0-2.5D0"},
        {"signed_after_point_exponent", "      x = 1.5-2.5e3", "      x = 1.5D0-2.5D3"},
        {"signed_after_exponent", "      x = 2.5e-3-4.5", "      x = 2.5D-3-4.5D0"},
        {"blanks_around_sign", "      x = 1.5 - 2.5", "      x = 1.5D0 - 2.5D0"},
        {"operator_lt", "      y = 1.lt.x", "      y = 1.lt.x"},
        {"operator_eq", "      y = 1.eq.x", "      y = 1.eq.x"},
        {"operator_and", "      y = 1.and.x", "      y = 1.and.x"},
        {"real_then_operator", "      y = 1.5.eq.x", "      y = 1.5D0.eq.x"},
        {"real_then_operator_number", "      l = 1.eq.2.5", "      l = 1.eq.2.5D0"},
        {"format_edit_descriptor", "      write(*,'(ES25.17)') x",
         "      write(*,'(ES25.17)') x"},
        // name characters are the codes 65 to 127
        {"after_at_sign", "@2.5", "@2.5D0"},
        {"after_A", "A2.5", "A2.5"},
        {"after_del", "\x7f" "2.5", "\x7f" "2.5"},
        {"after_high_byte", "\x80" "2.5", "\x80" "2.5D0"},
        {"after_nul", "\0" "2.5"s, "\0" "2.5D0"s},
        {"no_digits", "      x = y", "      x = y"},
        {"empty", "", ""},
        // a kind parameter right after a constant leaves it as it stands;
        // its digits are a name's
        {"kind_point", "      x = 1.5_8", "      x = 1.5_8"},
        {"kind_leading_point", "      x = .5_8", "      x = .5_8"},
        {"kind_trailing_point", "      x = 1._8", "      x = 1._8"},
        {"kind_exponent", "      x = 2.5e-3_dp", "      x = 2.5e-3_dp"},
        {"kind_integer_exponent", "      x = 1e10_8", "      x = 1e10_8"},
        {"kind_double", "      x = 3.0d0_8", "      x = 3.0d0_8"},
        {"kind_upper_exponent", "      x = 2.5E+3_wp", "      x = 2.5E+3_wp"},
        {"kind_point_exponent", "      x = 1.e5_8 + 7.d_8", "      x = 1.e5_8 + 7.d_8"},
        {"kind_then_constant", "      x = 1.5_8*2.5", "      x = 1.5_8*2.5D0"},
        {"kind_then_exponent", "      x = 1.5_8*2.5e3-1e5_k", "      x = 1.5_8*2.5D3-1e5_k"},
        {"kind_after_letter", "      x = 1.5e_8", "      x = 1.5e_8"},
        {"kind_after_sign", "      x = 1.5e+_8", "      x = 1.5e+_8"},
        {"kind_at_line_end", "      x = 1.5_", "      x = 1.5_"},
        {"kind_twice", "      x = 1.5__x", "      x = 1.5__x"},
        {"kind_of_an_integer", "      x = 12_8 + 1_8.5", "      x = 12_8 + 1_8.5"},
        {"kind_digits_then_point", "      x = 1.5_8.5 + 2._4e3", "      x = 1.5_8.5 + 2._4e3"},
        {"kind_after_a_name", "      x = a1.5_8 + a1.5e3_8", "      x = a1.5_8 + a1.5e3_8"},
        {"kind_letter_after_exponent", "      x = 1.5e3x_8 + 2.5e-3x", "      x = 1.5D3x_8 + 2.5D-3x"},
        {"kind_after_operator", "      l = 1.eq._8 .or. 1.eq.x", "      l = 1.eq._8 .or. 1.eq.x"},
        {"kind_blank_is_no_kind", "      x = 1.5 _8 + 2.5e3 _8", "      x = 1.5D0 _8 + 2.5D3 _8"},
    };
    return cases;
}

class Constants : public testing::TestWithParam<LineCase> {};

TEST_P(Constants, Rewrites)
{
    const LineCase& c = GetParam();
    std::string line = c.in;
    std::string scratch;
    dpfixup::rewrite_constants(line, scratch);
    EXPECT_EQ(line, c.out);
}

// The line as the whole input, through every writer.
TEST_P(Constants, ThroughEveryWriter)
{
    EXPECT_TRUE(dpfixup_test::check(GetParam().in, std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Constants, testing::ValuesIn(constant_cases()),
                         [](const auto& info) { return info.param.name; });

// What a cut of a line after a safe byte relies on: the constant stage of
// the whole is that of the part up to and including the safe byte,
// followed by that of the rest. Checked on every string of up to five
// characters over those the constant rules tell apart, at each of its
// safe bytes; and, with every safe byte there is put in, on every string
// of up to three of them around it.
TEST(Constants, NothingLooksAcrossASafeByte)
{
    constexpr std::string_view kAlphabet = "10.eD+-a_q*\" \t";
    auto constants = [](std::string line) {
        std::string scratch;
        dpfixup::rewrite_constants(line, scratch);
        return line;
    };
    // `a` ends in the safe byte.
    auto check = [&](const std::string& a, const std::string& b) {
        if (constants(a + b) == constants(a) + constants(b))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << testing::PrintToString(a) << " then " << testing::PrintToString(b);
    };
    std::size_t cuts = 0;
    for (const std::string& s : every_string(kAlphabet, 5)) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (!dpfixup::rules::is_safe(s[i]))
                continue;
            ASSERT_TRUE(check(s.substr(0, i + 1), s.substr(i + 1)));
            ++cuts;
        }
    }
    const std::vector<std::string> around = every_string(kAlphabet, 3);
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (!dpfixup::rules::is_safe(c))
            continue;
        for (const std::string& s : around) {
            for (std::size_t i = 0; i <= s.size(); ++i) {
                ASSERT_TRUE(check(s.substr(0, i) + c, s.substr(i))) << "safe byte " << byte;
                ++cuts;
            }
        }
    }
    EXPECT_GT(cuts, around.size());
}

// Where a text that goes on past its end first waits on what follows: its
// last character, or the point before the letters it ends in, or the
// exponent letter before the sign and digits it ends in; a backslash at
// the end, and a carriage return after it, may be a split line's, so the
// runs before them are looked at as if they ended the text.
TEST(Constants, FirstUndecidedCharacter)
{
    const struct {
        std::string_view text;
        std::size_t first;
    } cases[] = {
        {"x = 1.5", 6},     {"1.qq", 1},      {"1.e", 1},         {"1.5e+33", 3},  {"1.5e+", 3},
        {"1.5e", 3},        {"a12", 2},       {"1.5\\", 3},     {"1.5e\\", 3}, {"1.5e\\\r", 3},
        {"1.qq\\\r", 1}, {"x\r", 1},      {"1.5e-3_8", 7},    {"1.5*", 3},     {"qq.", 2},
        {".e+5", 1},        {"2.5d-", 3},     {"a.b.c", 3},       {"\\", 0},     {"1\r", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dpfixup::detail::first_undecided(c.text), c.first) << testing::PrintToString(std::string(c.text));
}

// ---- stage 3: quotes and tab ---------------------------------------------

struct QuoteCase {
    const char* name;
    std::string in;
    std::string out;
    bool tab;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

const std::vector<QuoteCase>& quote_cases()
{
    static const std::vector<QuoteCase> cases = {
        {"letter", "x = \"a\"", "x = a", true},
        {"blank", "      x = y", "      x = y", false},
        {"judged_after_quotes", "\"abc\"", "abc", true},
        {"hash_keeps_quotes", "#include \"f.h\"", "#include \"f.h\"", false},
        {"quoted_hash", "\"#x\"", "#x", false},
        {"hash_only_first", " #\"x\"", " #x", false},
        {"only_quotes", "\"\"", "", false},
        {"empty", "", "", false},
        {"digit", "\"1x", "1x", false},
        {"at_sign", "@x", "@x", false},
        {"A", "Ax", "Ax", true},
        {"underscore", "_x", "_x", true},
        {"del", "\x7fx", "\x7fx", true},
        {"high_byte", "\x80x", "\x80x", false},
    };
    return cases;
}

class Quotes : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quotes, RemovesQuotesAndDecidesTab)
{
    const QuoteCase& c = GetParam();
    std::string line = c.in;
    dpfixup::strip_quotes(line);
    EXPECT_EQ(line, c.out);
    const std::string_view head = std::string_view(line).substr(0, dpfixup::kHeadChars);
    EXPECT_EQ(dpfixup::decide_layout({dpfixup::Head(head), dpfixup::is_directive(c.in), 0}, 0).tab, c.tab);
}

TEST_P(Quotes, ThroughEveryWriter)
{
    EXPECT_TRUE(dpfixup_test::check(GetParam().in, std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Quotes, testing::ValuesIn(quote_cases()),
                         [](const auto& info) { return info.param.name; });

// ---- stage 4: the layout decision ----------------------------------------

// decide_layout() is the one place every writer takes the tab, the mark and
// the next line's comparison from, so the differential tests cannot see a
// fault in it: its domain is checked here against results worked out by
// hand. The head is what the line's text starts with after its quotes go.
struct LayoutCase {
    const char* name;
    std::string head;
    bool directive;
    std::size_t prevlen;  // the line before, as read
    std::size_t read_len; // this line, as read
    bool tab;
    bool marked;
    std::size_t next; // what the line after it is compared with
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LayoutCase>& layout_cases()
{
    static const std::vector<LayoutCase> cases = {
        // the over-long line before, and this line's own length
        {"after_73", "  + y", false, 73, 5, false, true, 5},
        {"after_72", "  + y", false, 72, 5, false, false, 5},
        {"after_short", "  + y", false, 0, 5, false, false, 5},
        {"three_chars", "abc", false, 73, 3, true, true, 3},
        {"two_chars", " +", false, 73, 2, false, false, 2},
        {"two_letters", "ab", false, 73, 2, true, false, 2},
        {"empty", "", false, 73, 0, false, false, 0},
        {"shorter_than_read", " +", false, 73, 9, false, false, 9},
        {"longer_than_read", "abcdefg", false, 73, 1, true, true, 1},
        // a directive is part of no statement
        {"directive", "#if x", true, 100, 80, false, false, 0},
        {"short_directive", "#", true, 100, 1, false, false, 0},
        {"hash_after_quotes", "#if x", false, 100, 8, false, true, 8},
        // already a continuation line: column 6
        {"column6_mark", "     &*y", false, 80, 9, false, false, 9},
        {"column6_digit", "     1x", false, 80, 7, false, false, 7},
        {"column6_letter", "     ax", false, 80, 7, false, false, 7},
        {"column6_only", "     &", false, 80, 6, false, false, 6},
        {"column6_newline", "     \n", false, 80, 6, false, false, 6},
        {"column6_zero", "     0x", false, 80, 7, false, true, 7},
        {"column6_blank", "      x", false, 80, 8, false, true, 8},
        {"column6_tab", "     \tx", false, 80, 7, false, true, 7},
        {"five_blanks", "     ", false, 80, 5, false, true, 5},
        {"four_blanks_then_mark", "    &x", false, 80, 6, false, true, 6},
        {"column6_mark_after_72", "     &*y", false, 72, 9, false, false, 9},
        // already a continuation line: tab form
        {"tab_digit", "\t1+ 12.0", false, 80, 9, false, false, 9},
        {"blanks_tab_digit", "  \t9x", false, 80, 5, false, false, 5},
        {"five_blanks_tab_digit", "     \t1", false, 80, 7, false, false, 7},
        {"six_blanks_tab_digit", "      \t1", false, 80, 8, false, true, 8},
        {"tab_zero", "\t0x", false, 80, 3, false, true, 3},
        {"tab_colon", "\t:x", false, 80, 3, false, true, 3}, // ':' follows '9'
        {"tab_letter", "\tx = 1", false, 80, 6, false, true, 6},
        {"tab_digit_too_short", "\t1", false, 80, 2, false, false, 2},
        {"tab_digit_three", "\t1x", false, 80, 3, false, false, 3},
        // the tab: a name character first, never for a directive
        {"letter", "x = a", false, 0, 5, true, false, 5},
        {"A", "Ax", false, 0, 2, true, false, 2},
        {"underscore", "_x", false, 0, 2, true, false, 2},
        {"del", "\x7fx", false, 0, 2, true, false, 2},
        {"at_sign", "@x", false, 0, 2, false, false, 2},
        {"high_byte", "\x80x", false, 0, 2, false, false, 2},
        {"digit", "1x", false, 0, 2, false, false, 2},
        {"blank", " x", false, 0, 2, false, false, 2},
        {"letter_after_overlong", "y = 1.5", false, 73, 7, true, true, 7},
    };
    return cases;
}

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, Decides)
{
    const LayoutCase& c = GetParam();
    const dpfixup::LineLayout l = dpfixup::decide_layout({dpfixup::Head(c.head), c.directive, c.read_len}, c.prevlen);
    EXPECT_EQ(l.tab, c.tab);
    EXPECT_EQ(l.marked, c.marked);
    EXPECT_EQ(l.prevlen, c.next);
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Layout, testing::ValuesIn(layout_cases()),
                         [](const auto& info) { return info.param.name; });

// The rows that text can make: a head that is the whole line as read,
// after a line of the length before (none for 0).
std::vector<LayoutCase> layout_text_cases()
{
    std::vector<LayoutCase> rows;
    for (const LayoutCase& c : layout_cases())
        if (c.head.size() == c.read_len && c.head.find('\n') == std::string::npos &&
            (c.prevlen == 0 || c.prevlen > 10))
            rows.push_back(c);
    return rows;
}

class LayoutText : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutText, ThroughEveryWriter)
{
    const LayoutCase& c = GetParam();
    const std::string before = c.prevlen == 0 ? "" : "      x = " + std::string(c.prevlen - 10, 'a') + "\n";
    EXPECT_TRUE(dpfixup_test::check(before + c.head + "\n", std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, LayoutText, testing::ValuesIn(layout_text_cases()),
                         [](const auto& info) { return info.param.name; });

// Every head of up to kHeadChars characters over the bytes that the
// continuation-line test tells apart: it is one when columns 1-5 are
// blanks and column 6 is none of blank, tab and '0', or when at most five
// blanks, a tab and a digit from 1 to 9 open the line.
TEST(Layout, ContinuationLineOnEveryShortHead)
{
    const std::string alphabet = " \t0159&x#";
    std::vector<std::string> heads = {""};
    for (std::size_t len = 1; len <= dpfixup::kHeadChars; ++len) {
        std::vector<std::string> longer;
        for (const std::string& h : heads)
            if (h.size() == len - 1)
                for (char c : alphabet)
                    longer.push_back(h + c);
        heads.insert(heads.end(), longer.begin(), longer.end());
    }
    for (const std::string& h : heads) {
        const bool column6 = h.size() >= 6 && h.substr(0, 5) == "     " && h[5] != ' ' && h[5] != '\t' && h[5] != '0';
        const std::size_t blanks = std::min(h.find_first_not_of(' '), h.size());
        const bool tab_form = blanks <= 5 && blanks + 1 < h.size() && h[blanks] == '\t' && h[blanks + 1] >= '1' &&
                              h[blanks + 1] <= '9';
        EXPECT_EQ(dpfixup::is_continuation_line(dpfixup::Head(h)), column6 || tab_form) << "head '" << h << "'";
    }
}

TEST(Layout, DirectiveIsTheLineAsJoined)
{
    EXPECT_TRUE(dpfixup::is_directive("#endif"));
    EXPECT_TRUE(dpfixup::is_directive("#"));
    EXPECT_FALSE(dpfixup::is_directive("\"#x\""));
    EXPECT_FALSE(dpfixup::is_directive(" #x"));
    EXPECT_FALSE(dpfixup::is_directive(""));
}

// ---- the whole loop ------------------------------------------------------

const std::vector<LineCase>& loop_cases()
{
    const std::string m(linecnttxt);
    // Lines of exactly 73 and 72 characters, free of constants and quotes.
    const std::string l73 = "      x = " + std::string(63, 'a');
    const std::string l72 = "      x = " + std::string(62, 'a');
    static const std::vector<LineCase> cases = {
        // reads and newlines
        {"empty_input", "", "\n"},
        {"one_empty_line", "\n", "\n\n"},
        {"no_final_newline", "      x = y", "      x = y\n"},
        {"letter_line", "a\n", "\ta\n\n"},
        // joins
        {"join", "      x = 1.23\\\n     &45*y\n", "      x = 1.2345D0\n     &*y\n\n"},
        {"join_takes_newline", "      x = 1.23\\\n     &45+y\n",
         "      x = 1.2345D0+y\n\n     &\n\n"},
        {"join_takes_backslash", "      x = 1.23\\\n     &45\\\n     &67*y\n",
         "      x = 1.2345D0\\\n\n     &\n     &67*y\n\n"},
        {"joins_pairwise", "      a = 1\\\n     &2*b\\\n     &3*c\n",
         "      a = 12\n     &*b3\n     &*c\n\n"},
        {"join_from_last_line", "      x = 1.23\\\n     &45*y", "      x = 1.2345D0\n     &*y\n"},
        {"split_at_end", "      x\\\n", "      x\\\n\n"},
        {"split_letter_line_at_end", "x\\\n", "\tx\\\n\n"},
        {"split_before_short_line", "      x = 1.23\\\n  y\n      z = 2.\n",
         "      x = 1.23D0\\\n  y\n      z = 2.D0\n\n"},
        {"last_line_ends_in_backslash", "      x = 1\\", "      x = 1\\\n"},
        {"backslash_inside_line", "      x = a\\b\n", "      x = a\\b\n\n"},
        {"backslash_alone", "\\\n     &abc def\n", "\tabc\n     & def\n\n"},
        // carriage returns and NUL
        {"crlf", "      x = 1.5\r\n\r\n", "      x = 1.5D0\n\n\n"},
        {"crlf_split", "      x = 1.23\\\r\n     &45*y\r\n", "      x = 1.2345D0\n     &*y\n\n"},
        {"cr_in_margin", "      x = 1.23\\\n  \r  &45*y\n", "      x = 1.2345D0\n  \r  &*y\n\n"},
        {"short_line_with_crlf_after_split", "      x = 1.23\\\n  ab\r\n",
         "      x = 1.23D0\\\n  ab\n\n"},
        {"lone_cr", "a\rb\n", "\ta\rb\n\n"},
        {"cr_cr_lf", "a\r\r\n", "\ta\r\n\n"},
        {"final_cr", "a\r", "\ta\r\n"},
        {"nul", "\0x = 1.5\n"s, "\0x = 1.5D0\n\n"s},
        {"nul_in_token", "      a = 1\\\n     &2\0 3\n"s, "      a = 12\0\n     & 3\n\n"s},
        // layout
        {"quotes", "      call f(\"1.5\")\n\"x\" = 1\n#if \"a\"\n",
         "      call f(1.5D0)\n\tx = 1\n#if \"a\"\n\n"},
        {"after_73", l73 + "\n  + y\n", l73 + "\n" + m + "  + y\n\n"},
        {"after_72", l72 + "\n  + y\n", l72 + "\n  + y\n\n"},
        {"marked_line_judged_as_read", l73 + "\n  x\n  x\n", l73 + "\n" + m + "  x\n  x\n\n"},
        {"two_char_line_resets", l73 + "\n x\n  x\n", l73 + "\n x\n  x\n\n"},
        // the mark never makes a line over-long
        {"marked_72_marks_no_next", l73 + "\n" + l72 + "\n  x\n", l73 + "\n" + m + l72 + "\n  x\n\n"},
        {"marked_overlong_marks_next", l73 + "\n" + l73 + "\n  x\n",
         l73 + "\n" + m + l73 + "\n" + m + "  x\n\n"},
        // a directive is never marked, and the line after it is compared
        // with 0
        {"hash_after_overlong", l73 + "\n#if x\n", l73 + "\n#if x\n\n"},
        {"line_after_hash_unmarked", l73 + "\n#endif\n  + y\n", l73 + "\n#endif\n  + y\n\n"},
        {"line_after_long_hash_unmarked", "#define a " + std::string(70, 'b') + "\n  + y\n",
         "#define a " + std::string(70, 'b') + "\n  + y\n\n"},
        {"long_hash_with_constants", "#if 1.5" + std::string(66, 'b') + "\n  + y\n",
         "#if 1.5D0" + std::string(66, 'b') + "\n  + y\n\n"},
        {"hash_keeps_quotes_unmarked", l73 + "\n#include \"f.h\"\n",
         l73 + "\n#include \"f.h\"\n\n"},
        {"quoted_hash_is_marked", l73 + "\n\"#x\" y\n", l73 + "\n" + m + "#x y\n\n"},
        {"hash_made_by_join", l73 + "\n\\\n     &#if x\n", l73 + "\n#if\n     & x\n\n"},
        {"short_hash_after_overlong", l73 + "\n#\n  + y\n", l73 + "\n#\n  + y\n\n"},
        // the continuation mark goes before the tab
        {"letter_after_overlong", l73 + "\ny = 1.5\n", l73 + "\n" + m + "\ty = 1.5D0\n\n"},
        {"quoted_letter_after_overlong", l73 + "\n\"t4\" = x\n", l73 + "\n" + m + "\tt4 = x\n\n"},
        {"short_letter_line_after_overlong", l73 + "\nab\n  + y\n", l73 + "\n\tab\n  + y\n\n"},
        {"short_by_quotes_after_overlong", l73 + "\n\"\"ab\n", l73 + "\n\tab\n\n"},
        {"marked_letter_line_counts_no_mark", l73 + "\ny = " + std::string(62, 'a') + "\n  + y\n",
         l73 + "\n" + m + "\ty = " + std::string(62, 'a') + "\n  + y\n\n"},
        {"marked_letter_line_tab_not_counted", l73 + "\ny = " + std::string(61, 'a') + "\n  + y\n",
         l73 + "\n" + m + "\ty = " + std::string(61, 'a') + "\n  + y\n\n"},
        {"letter_lines_chain", l73 + "\n" + l73.substr(6) + "\n" + l73 + "\nabc\n",
         l73 + "\n" + m + "\t" + l73.substr(6) + "\n" + l73 + "\n" + m + "\tabc\n\n"},
        {"final_empty_line_unmarked", l73 + "\n", l73 + "\n\n"},
        // the length as read decides, not what the rules made of it
        {"length_without_constants", "      x = 1.5+" + std::string(57, 'a') + "\n  x\n",
         "      x = 1.5D0+" + std::string(57, 'a') + "\n  x\n\n"},
        {"length_with_constants", "      x = 1.5+" + std::string(59, 'a') + "\n  x\n",
         "      x = 1.5D0+" + std::string(59, 'a') + "\n" + m + "  x\n\n"},
        {"length_with_quotes", "      x = \"\"" + std::string(62, 'a') + "\n  x\n", l72 + "\n" + m + "  x\n\n"},
        {"length_with_crlf", l72 + "\r\n  x\r\n", l72 + "\n  x\n\n"},
        {"length_with_lone_cr", l72 + "\r\r\n  x\n", l72 + "\r\n" + m + "  x\n\n"},
        {"split_line_as_read", "      x = " + std::string(58, 'a') + "+1.\\\n      5 y\n",
         "      x = " + std::string(58, 'a') + "+1.5D0\n       y\n\n"},
        {"split_line_73_as_read", "      x = " + std::string(59, 'a') + "+1.\\\n      5 y\n  x\n",
         "      x = " + std::string(59, 'a') + "+1.5D0\n" + m + "       y\n  x\n\n"},
        {"split_line_judged_with_backslash", l72 + "\\\n      5 x\n  x\n", l72 + "5\n" + m + "       x\n  x\n\n"},
        {"split_line_71_with_backslash", l72.substr(1) + "\\\n      5 x\n  x\n",
         l72.substr(1) + "5\n       x\n  x\n\n"},
        {"lookahead_judged_with_its_token", "      x = 1\\\n      " + std::string(67, '2') + " y\n  x\n",
         "      x = 1" + std::string(67, '2') + "\n       y\n" + m + "  x\n\n"},
        {"joined_token_not_counted", "      x = 1\\\n      " + std::string(64, '2') + " y\n  x\n",
         "      x = 1" + std::string(64, '2') + "\n       y\n  x\n\n"},
        // a line that is already a continuation line gets no second mark
        {"column6_continuation", l73 + "\n     &*y\n", l73 + "\n     &*y\n\n"},
        {"column6_continuation_counts", l73 + "\n     &" + std::string(67, 'a') + "\n  x\n",
         l73 + "\n     &" + std::string(67, 'a') + "\n" + m + "  x\n\n"},
        {"column6_zero_is_marked", l73 + "\n     0*y\n", l73 + "\n" + m + "     0*y\n\n"},
        {"column6_after_quotes", l73 + "\n     \"&\"*y\n", l73 + "\n     &*y\n\n"},
        {"tab_form_continuation", l73 + "\n\t1+ 12.0\n", l73 + "\n\t1+ 12.0D0\n\n"},
        {"tab_form_after_blanks", l73 + "\n  \t2+x\n", l73 + "\n  \t2+x\n\n"},
        {"tab_then_letter_is_marked", l73 + "\n\tx = 1\n", l73 + "\n" + m + "\tx = 1\n\n"},
        {"joined_continuation", "      x = 1.23\\\n     &45*" + std::string(60, 'a') + "\n     &*y\n",
         "      x = 1.2345D0\n     &*" + std::string(60, 'a') + "\n     &*y\n\n"},
        {"tab_not_counted", "x = " + std::string(68, 'a') + "\n  x\n",
         "\tx = " + std::string(68, 'a') + "\n  x\n\n"},
        {"token_longer_than_a_vector",
         "      x = 1.23\\\n     &4567890123456789012345*y\n",
         "      x = 1.234567890123456789012345D0\n     &*y\n\n"},
        {"token_of_a_vector", "      x = 1.23\\\n     &4567890123456789*y*z\n",
         "      x = 1.234567890123456789D0\n     &*y*z\n\n"},
        {"carried_newline_not_counted", "      x = " + std::string(60, 'a') + "\\\n     &bc\n  x\n",
         "      x = " + std::string(60, 'a') + "bc\n\n     &\n  x\n\n"},
        {"carried_after_73", l73 + "\n\\\n     &bc\n  x\n", l73 + "\n" + m + "\tbc\n\n     &\n  x\n\n"},
        // kind parameters, at the line end and after a join
        {"kinds", "      x = 1.5_8*2.5 + .5_8 + 1._8 + 2.5e-3_dp + 1e10_8\n      y = 3.0d0_8 - 2.5E+3_wp\n",
         "      x = 1.5_8*2.5D0 + .5_8 + 1._8 + 2.5e-3_dp + 1e10_8\n      y = 3.0d0_8 - 2.5E+3_wp\n\n"},
        {"kinds_without_digits", "      y = 1.5e_8 + 1.5e+_8 + 1.5__x\n", "      y = 1.5e_8 + 1.5e+_8 + 1.5__x\n\n"},
        {"kind_at_line_end", "      z = 1.5_\n      z = 2.5e3_\n      z = 2.5e3\n",
         "      z = 1.5_\n      z = 2.5e3_\n      z = 2.5D3\n\n"},
        {"kind_after_join", "      x = 1.5\\\n     &_8*y\n", "      x = 1.5_8\n     &*y\n\n"},
        {"kind_after_join_of_exponent", "      x = 2.5e-3\\\n     &_dp*y + 1.5e\\\n     &+3_8*y\n",
         "      x = 2.5e-3_dp\n     &*y + 1.5e+3_8\n     &*y\n\n"},
        {"kind_joined_after_exponent", "      x = 2.5e\\\n     &-3_8*y\n", "      x = 2.5e-3_8\n     &*y\n\n"},
    };
    return cases;
}

class Loop : public testing::TestWithParam<LineCase> {};

// The staged reference, and every path with every instruction set, at
// every placement and cut.
TEST_P(Loop, ThroughEveryWriter)
{
    const LineCase& c = GetParam();
    EXPECT_TRUE(dpfixup_test::check(c.in, c.out));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Loop, testing::ValuesIn(loop_cases()),
                         [](const auto& info) { return info.param.name; });

// ---- lines across cuts ----------------------------------------------------

// A line that a cut goes through: the block writer writes it up to its
// last safe byte and holds only the rest, carrying its mark and tab, its
// directive flag and its length as read into the next read. `removed` is
// what the joins and the carriage returns drop: the block writer takes
// every other byte, wherever the cut. A long tail with no safe byte is
// written up to the word of its first undecided character, and the rules'
// state goes on into the next read.
struct OpenLineCase {
    const char* name;
    std::string in;
    std::string out;
    std::size_t removed;
};

void PrintTo(const OpenLineCase& c, std::ostream* os) { *os << c.name; }

const std::vector<OpenLineCase>& open_line_cases()
{
    const std::string m(linecnttxt);
    const std::string l73 = "      x = " + std::string(63, 'a');
    // More than a stretch of input and more output than is kept back,
    // with a safe byte every few characters.
    std::string terms, terms_out, sums, sums_out;
    for (int i = 0; i < 12000; ++i) {
        terms += "1.5*";
        terms_out += "1.5D0*";
        sums += "1.5+";
        sums_out += "1.5D0+";
    }
    static const std::vector<OpenLineCase> cases = {
        // cuts after safe bytes, before them and inside numbers
        {"numbers_between_safe_bytes", "      x = 1.5e-3*y + .25 - 7.d2/3.\n",
         "      x = 1.5D-3*y + .25D0 - 7.D2/3.D0\n\n", 0},
        {"tail_without_safe_byte", "      x = " + std::string(200, '7') + ".5\n",
         "      x = " + std::string(200, '7') + ".5D0\n\n", 0},
        // the head: fewer than seven characters before the cut, or
        // fewer kept than read
        {"short_head", "x=1.5*y\nab 1.5\n", "\tx=1.5D0*y\n\tab 1.5D0\n\n", 0},
        {"head_behind_quotes", "\"\"\"\"\"\"x = 1.5 + y\n", "\tx = 1.5D0 + y\n\n", 0},
        // quotes on both sides of the cut
        {"quotes_both_sides", "      call f(\"1.5\", \"x\") \"\"\n", "      call f(1.5D0, x) \n\n", 0},
        {"directive_quotes_both_sides", "#if \"a\" .and. \"b\" 1.5\n", "#if \"a\" .and. \"b\" 1.5D0\n\n", 0},
        // a carriage return before the cut, dropped or not
        {"cr_before_the_cut", "      x = 1.5 \r\n      y = 2.5\r+z\n", "      x = 1.5D0 \n      y = 2.5D0\r+z\n\n", 1},
        // a backslash before the cut: a split line
        {"backslash_before_the_cut", "      x = a + 1.2\\\n     &5*y\n", "      x = a + 1.25D0\n     &*y\n\n", 1},
        {"split_line_across_cut_as_read", "      x = " + std::string(59, 'a') + "+1.\\\n      5 y\n  x\n",
         "      x = " + std::string(59, 'a') + "+1.5D0\n" + m + "       y\n  x\n\n", 1},
        // after an over-long line: its mark, and the tab after it
        {"mark_after_overlong", l73 + "\n  x = 1.5 + y\n", l73 + "\n" + m + "  x = 1.5D0 + y\n\n", 0},
        {"letter_line_after_overlong", l73 + "\ny = 1.5 + z\n", l73 + "\n" + m + "\ty = 1.5D0 + z\n\n", 0},
        {"directive_after_overlong", l73 + "\n#if \"x\" 1.5\n  y\n", l73 + "\n#if \"x\" 1.5D0\n  y\n\n", 0},
        // the mark of the next line, by the length as read across the cut
        {"overlong_as_read", "      x = \"1.5\"+" + std::string(57, 'a') + "\n  x\n",
         "      x = 1.5D0+" + std::string(57, 'a') + "\n" + m + "  x\n\n", 0},
        {"not_overlong_as_read", "      x = \"1.5\"+" + std::string(56, 'a') + "\r\n  x\n",
         "      x = 1.5D0+" + std::string(56, 'a') + "\n  x\n\n", 1},
        // lines longer than a stretch, whose output is longer than what
        // is kept back
        {"long_line", "      x = " + terms + ".5\n  x\n", "      x = " + terms_out + ".5D0\n" + m + "  x\n\n", 0},
        {"long_quoted_line", "      call f(\"" + terms + "\")\n", "      call f(" + terms_out + ")\n\n", 0},
        {"long_directive", "#x \"" + terms + "\"\n  x\n", "#x \"" + terms_out + "\"\n  x\n\n", 0},
        {"long_letter_line_after_overlong", l73 + "\ny = " + terms + "1\n",
         l73 + "\n" + m + "\ty = " + terms_out + "1\n\n", 0},
        {"long_tail_without_safe_byte", "      x = " + sums + ".5\n  x\n",
         "      x = " + sums_out + ".5D0\n" + m + "  x\n\n", 0},
        // a split line that goes on with the line across the cut, whose
        // look-ahead is joined once its token has ended: its length as
        // read decides the next line's mark
        {"lookahead_of_72_after_cut", "      x = a + 1.2\\\n     &45\r6*" + std::string(61, 'a') + "\n  x\n",
         "      x = a + 1.245D0\r6\n     &*" + std::string(61, 'a') + "\n  x\n\n", 1},
        {"lookahead_of_73_after_cut", "      x = a + 1.2\\\n     &45\r6*" + std::string(62, 'a') + "\n  x\n",
         "      x = a + 1.245D0\r6\n     &*" + std::string(62, 'a') + "\n" + m + "  x\n\n", 1},
    };
    return cases;
}

class OpenLines : public testing::TestWithParam<OpenLineCase> {};

TEST_P(OpenLines, ThroughEveryWriter)
{
    const OpenLineCase& c = GetParam();
    EXPECT_TRUE(dpfixup_test::check(c.in, c.out, {.removed = c.removed}));
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, OpenLines, testing::ValuesIn(open_line_cases()),
                         [](const auto& info) { return info.param.name; });

// Reads that each end inside a line's head: the line is held whole until
// its head has come, whatever the reads it came in, through every set.
TEST(OpenLines, HeadAcrossThreeReads)
{
    const std::string m(linecnttxt);
    const std::string l73 = "      x = " + std::string(63, 'a');
    struct Case {
        std::vector<std::string> reads;
        std::string out;
    };
    const Case cases[] = {
        // no directive, though the second read starts with '#': its
        // quotes go, and three characters are left to mark
        {{l73 + "\n\"", "#\"\"\"\"\"\" x", "\n"}, l73 + "\n" + m + "# x\n\n"},
        {{l73 + "\n#", "\"\"\"\"\"\"\" x", " = \"1\"\n"}, l73 + "\n#\"\"\"\"\"\"\" x = \"1\"\n\n"},
        {{"\"\"", "\"\"\"ab c", "d = 1.5\n"}, "\tab cd = 1.5D0\n\n"},
        {{l73 + "\n  ", "\"  \t", "1+x\n"}, l73 + "\n    \t1+x\n\n"},
    };
    for (const Case& c : cases) {
        std::string whole;
        for (const std::string& r : c.reads)
            whole += r;
        ASSERT_EQ(dpfixup_test::staged(whole), c.out);
        for (const filters::simd::Set set : filters::simd::supported()) {
            dpfixup::Fixup f(set);
            filters::OutBuf out;
            for (const std::string& r : c.reads) {
                const auto own = std::make_unique_for_overwrite<char[]>(r.size());
                std::copy(r.begin(), r.end(), own.get());
                f.feed({own.get(), r.size()}, out);
            }
            f.finish(out);
            EXPECT_EQ(out.view(), c.out) << filters::simd::name(set) << ", " << testing::PrintToString(c.reads);
        }
    }
}

// The long lines cut many times, each piece in an allocation of its own so
// that a read past a cut is seen, with every instruction set: the block
// writer takes all of them.
TEST(OpenLines, LongLinesAcrossManyCuts)
{
    std::mt19937 rng(12);
    for (const OpenLineCase& c : open_line_cases()) {
        if (c.in.size() < dpfixup::kStretch)
            continue;
        for (const filters::simd::Set set : filters::simd::supported()) {
            for (const std::size_t max_piece : {7, 4096, 70000}) {
                dpfixup::Fixup f(set);
                filters::OutBuf out;
                for (const std::string_view piece : random_pieces(c.in, max_piece, rng)) {
                    const auto own = std::make_unique_for_overwrite<char[]>(piece.size());
                    std::copy(piece.begin(), piece.end(), own.get());
                    f.feed({own.get(), piece.size()}, out);
                }
                const std::string where = std::string(c.name) + ", " + std::string(filters::simd::name(set)) +
                                          ", pieces up to " + std::to_string(max_piece);
                EXPECT_EQ(f.block_bytes(), c.in.size() - c.removed) << where;
                f.finish(out);
                ASSERT_EQ(out.view(), c.out) << where;
            }
        }
    }
}

// Lines are processed whole at any length, and their lengths still decide
// the continuation marking.
TEST(LongLines, ProcessedWhole)
{
    constexpr int kTerms = 25000; // a line of 100 000 characters
    std::string in = "      x = ";
    std::string out = in;
    for (int i = 0; i < kTerms; ++i) {
        in += "1.5+";
        out += "1.5D0+";
    }
    in += ".5\n  x\n";
    out += ".5D0\n" + std::string(linecnttxt) + "  x\n\n";
    EXPECT_EQ(fixup(in), out);

    const std::string head(5000, 'b');
    const std::string tail(5000, 'c');
    EXPECT_EQ(fixup(" " + head + " 1.\\\n      5*" + tail + "\n     &" + tail),
              " " + head + " 1.5D0\n" + std::string(linecnttxt) + "      *" + tail + "\n     &" + tail + "\n");

    const std::string quoted = "\"" + std::string(4095, 'q') + "\"";
    EXPECT_EQ(fixup(quoted), "\t" + std::string(4095, 'q') + "\n");
}

// Random inputs heavy in the characters the stages look at, cut at random
// places and fed to one reused object, and to one that holds no line at a
// cut, give the output of the whole input through the stages one by one.
TEST(Chunking, RandomSplitsMatchWholeInput)
{
    std::mt19937 rng(20240601);
    const std::string alphabet = "\\\\\n\n\n    ..1259eEdD+-*/()\"#\r\tax\0\xff"s;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> size(0, 2000);
    dpfixup::Fixup reused;
    dpfixup::Fixup holding_none = dpfixup_test::holding_no_line();
    for (int round = 0; round < 300; ++round) {
        std::string in(size(rng), 'x');
        for (char& ch : in)
            ch = alphabet[pick(rng)];
        if (round % 10 == 0)
            in.insert(in.size() / 2, std::string(5000, '7') + ".5");
        dpfixup::detail::StagedLoop staged;
        const std::string whole = feed_reads(staged, {in}).out;
        ASSERT_EQ(fixup(in), whole) << "round " << round;
        for (const std::size_t max_piece : {50, 3}) {
            const auto pieces = random_pieces(in, max_piece, rng);
            ASSERT_EQ(feed_reads(reused, pieces).out, whole) << "round " << round;
            ASSERT_EQ(feed_reads(holding_none, pieces).out, whole) << "holding no line, round " << round;
        }
    }
}

// The engine, holding lines at a cut and holding none, against the stages
// run one after the other, on random lines heavy in what the constant scan
// looks at:
// digits, points, exponent letters, signs, operators such as ".eq.", name
// characters before digits, quotes, '#' and name characters at the line
// start, and lines of every length around the limits of the continuation
// mark and of the 64-character words.
TEST(Differential, FastPathsMatchStages)
{
    std::mt19937 rng(4711);
    const std::string alphabets[] = {
        "0123456789..eEdD+-"s,
        "0123456789.eq.lt.and.x_A~\x7f\x80\xff+-*/() \""s,
        "      x = 1.5e-3*y + .25 - 7.d2/3. \"s\" a12.5 b(1) 2E5 .eq. #\n\\"s,
    };
    const std::vector<std::string> line_starts = {"", "", "", "", "#", "y", "\"x", "\"#", "\"\""};
    for (int round = 0; round < 3000; ++round) {
        const std::string& alphabet = alphabets[round % 3];
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string in;
        const int lines = std::uniform_int_distribution<int>(1, 8)(rng);
        for (int l = 0; l < lines; ++l) {
            // Some lines open with a directive's '#' or a name character,
            // bare or behind quotes, to meet the mark and the tab together.
            in += line_starts[rng() % line_starts.size()];
            const std::size_t len = std::uniform_int_distribution<std::size_t>(0, 150)(rng);
            for (std::size_t i = 0; i < len; ++i)
                in += alphabet[pick(rng)];
            in += '\n';
        }
        dpfixup::detail::StagedLoop staged;
        dpfixup::Fixup holding_none = dpfixup_test::holding_no_line();
        const std::string want = feed_reads(staged, {in}).out;
        ASSERT_EQ(fixup(in), want) << "round " << round << ": " << testing::PrintToString(in);
        ASSERT_EQ(feed_reads(holding_none, {in}).out, want)
            << "round " << round << ": " << testing::PrintToString(in);
    }
}

// Generated Fortran of the benchmark's kind, long statements full of
// constants, split tokens and continuation lines, with random bytes changed,
// added and taken out, in blocks cut at random as the program reads them:
// the block writer meets joins, carried newlines, quotes, carriage
// returns, runs in doubt, directives and lines that start with a name
// character after over-long lines at every place in its words and blocks;
// one that holds no line at a cut gets the same blocks.
TEST(Differential, GeneratedFortranInBlocks)
{
    constexpr std::size_t kBytes = 1 << 20;
    const std::string text = benchtext::generate(benchtext::Kind::fortran, 5, kBytes);
    const std::string alphabet = "0123456789..eEdD+-*/() \"#\n\n\\\r\tax_\x7f\x80\xff"s;
    std::mt19937 rng(31);
    // Directives, long and short, which are never marked and after which no
    // line is; lines that start with a name character, which get the mark
    // and then the tab.
    const std::vector<std::string> inserted_lines = {
        "#endif\n",
        "#ifdef WITH_MASS\n",
        "#define SCALE 1.5e0*x + 2.5*y + 3.5*z + 4.5*w + 5.5*v + 6.5*u + 7.5*t + 8.5*s\n",
        "#\n",
        "\"#x\" = 1.5\n",
        "y = 2.5*z\n",
        "\"t4\" = 1.5*x\n",
        "ab\n",
        "x*y*z + 1.5*" + std::string(70, 'w') + "\n",
    };
    dpfixup::Fixup reused;
    dpfixup::Fixup holding_none = dpfixup_test::holding_no_line();
    for (int round = 0; round < 60; ++round) {
        const std::size_t len = std::uniform_int_distribution<std::size_t>(1, 200000)(rng);
        const std::size_t off = std::uniform_int_distribution<std::size_t>(0, text.size() - len)(rng);
        std::string in = text.substr(off, len);
        const int changes = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int m = 0; m < changes && !in.empty(); ++m) {
            const std::size_t at = rng() % in.size();
            const char ch = alphabet[rng() % alphabet.size()];
            switch (rng() % 4) {
            case 0: in[at] = ch; break;
            case 1: in.insert(at, 1, ch); break;
            case 2: in.erase(at, 1); break;
            default: {
                // A line of its own, mostly after an over-long line.
                const std::size_t nl = in.find('\n', at);
                if (nl != std::string::npos)
                    in.insert(nl + 1, inserted_lines[rng() % inserted_lines.size()]);
                break;
            }
            }
        }
        dpfixup::detail::StagedLoop staged;
        const std::string want = feed_reads(staged, {in}).out;
        ASSERT_EQ(fixup(in), want) << "round " << round;
        const std::size_t block = std::uniform_int_distribution<std::size_t>(1, 70000)(rng);
        const auto pieces = random_pieces(in, block, rng);
        ASSERT_EQ(feed_reads(reused, pieces).out, want) << "round " << round;
        ASSERT_EQ(feed_reads(holding_none, pieces).out, want) << "holding no line, round " << round;
    }
}

// A split line at every place around the end of the first stretch of
// lines that the block writer takes, so that its look-ahead line lies past
// that stretch, and a chain of split lines there too.
TEST(Differential, SplitLineAtTheEndOfAStretch)
{
    constexpr std::size_t kStretch = dpfixup::kStretch;
    const std::string filler = "      y = 2.5*y\n";
    const std::string split = "      x = 1.23\\\n     &45*y\\\n     &6/z\n";
    for (std::size_t at = kStretch - 2 * split.size(); at < kStretch + split.size(); ++at) {
        std::string in(at % filler.size(), ' ');
        in += '\n';
        while (in.size() + filler.size() <= at)
            in += filler;
        in.append(at - in.size(), 'a');
        in += split + filler;
        dpfixup::detail::StagedLoop staged;
        ASSERT_EQ(fixup(in), feed_reads(staged, {in}).out) << "split line at " << at;
    }
}

// Every classifier the processor runs gives the classes of the
// byte-at-a-time one, on all byte values.
TEST(Classify, VectorsMatchBytes)
{
    using dpfixup::detail::kWordBits;
    using dpfixup::detail::WordClasses;
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr std::size_t kWords = 40;
    std::string text(kWords * kWordBits, '\0');
    for (std::size_t i = 0; i < 256; ++i)
        text[i] = static_cast<char>(i);
    for (std::size_t i = 256; i < text.size(); ++i)
        text[i] = static_cast<char>(byte(rng));
    std::vector<WordClasses> want(kWords), got(kWords);
    dpfixup::detail::kernels_for(filters::simd::Set::scalar).classify(text.data(), kWords, want.data());
    auto same = [](const WordClasses& a, const WordClasses& b) {
        return a.digit == b.digit && a.point == b.point && a.name == b.name &&
               a.exponent == b.exponent && a.sign == b.sign && a.quote == b.quote &&
               a.newline == b.newline;
    };
    for (const auto set : filters::simd::supported()) {
        dpfixup::detail::kernels_for(set).classify(text.data(), kWords, got.data());
        for (std::size_t k = 0; k < kWords; ++k)
            EXPECT_TRUE(same(got[k], want[k])) << filters::simd::name(set) << ", word " << k;
    }
}

} // namespace
