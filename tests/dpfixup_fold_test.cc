// The fold of a written line into the columns a compiler reads (fold.h).

#include "fold.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "outbuf.h"
#include "rules.h"
#include "staged.h"

namespace {

using dpfixup::columns;
using dpfixup::fold_line;
using dpfixup::rules::linecnttxt;

// A new line behind a mark, as a fold writes it.
const std::string kFold = "\n" + std::string(linecnttxt);

TEST(Fold, Columns)
{
    struct Case {
        std::string line;
        std::size_t columns;
    };
    const Case cases[] = {
        {"", 0},
        {"x", 1},
        {"      x = 1", 11},
        {"\tx", 7},                              // a tab in column 1: the text in column 7
        {"\t" + std::string(66, 'x'), 72},       // so a tab and 66 characters reach column 72
        {"\t1x", 7},                             // tab form: the digit in column 6
        {"  \t2x", 7},                           // after blanks too
        {"     \tx", 7},                         // a tab in column 6
        {"      \tx", 8},                        // a tab in column 7 takes one column
        {"\t0x", 8},                             // '0' is no tab-form digit
        {std::string(linecnttxt) + "x", 8},      // the mark's tab stands in column 7
        {std::string(linecnttxt) + "\tx", 9},    // and a leading tab behind it in column 8
        {"x\ty", 7},                             // a tab in column 2 moves the text to column 7
        {"x = a\tb", 7},                         // and one in column 6 too
        {"x = ab\tc", 8},                        // one in column 7 does not
    };
    for (const Case& c : cases)
        EXPECT_EQ(columns(c.line), c.columns) << "'" << c.line << "'";
}

struct FoldCase {
    const char* name;
    std::string line;
    std::size_t width;
    bool in_string; // at the line's start
    std::string out;
    bool fits;           // the result
    bool in_string_after;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

// Blanks to column 6, then text that fills columns 7 to `last` with
// "x+x+...".
std::string line_to(std::size_t last)
{
    std::string s = "      ";
    while (s.size() < last)
        s += s.size() % 2 == 0 ? 'x' : '+';
    return s;
}

const std::vector<FoldCase>& fold_cases()
{
    const std::string l69 = line_to(69); // "      x+x+...x" to column 69: "x" in 69
    static const std::vector<FoldCase> cases = {
        {"fits", line_to(72), 72, false, line_to(72), true, false},
        {"number_across_the_limit", l69.substr(0, 68) + "+1.5D0*y", 72, false,
         l69.substr(0, 68) + "+" + kFold + "1.5D0*y", true, false},
        {"name_across_the_limit", l69.substr(0, 68) + "+abcdef", 72, false, l69.substr(0, 68) + "+" + kFold + "abcdef",
         true, false},
        {"operator_is_a_run", l69.substr(0, 68) + "+a.eq.b", 72, false, l69.substr(0, 68) + "+" + kFold + "a.eq.b",
         true, false},
        {"cut_between_operators", line_to(72) + "*y", 72, false, line_to(72) + kFold + "*y", true, false},
        {"run_ends_at_the_limit", line_to(71) + "+ab", 72, false, line_to(71) + "+" + kFold + "ab", true, false},
        {"blank_at_the_cut", line_to(72) + " y", 72, false, line_to(72) + kFold + " y", true, false},
        {"trailing_blanks_need_not_fit", line_to(72) + "    \t", 72, false, line_to(72) + "    \t", true, false},
        {"comment_need_not_fit", line_to(70) + " ! a comment past the limit", 72, false,
         line_to(70) + " ! a comment past the limit", true, false},
        {"comment_after_a_fold", line_to(72) + "+y ! note", 72, false, line_to(72) + kFold + "+y ! note", true,
         false},
        {"leading_tab", "\t" + std::string(60, 'a') + "=b+1.5D0", 72, false,
         "\t" + std::string(60, 'a') + "=b+" + kFold + "1.5D0", true, false},
        {"behind_a_mark", std::string(linecnttxt) + std::string(60, 'a') + "+b+1.5D0", 72, false,
         std::string(linecnttxt) + std::string(60, 'a') + "+b+" + kFold + "1.5D0", true, false},
        {"tab_form", "\t1" + std::string(60, 'a') + "+b+1.5D0", 72, false,
         "\t1" + std::string(60, 'a') + "+b+" + kFold + "1.5D0", true, false},
        // apostrophe strings: never cut inside one
        {"string_across_the_limit", l69.substr(0, 66) + "//'abcdef'", 72, false,
         l69.substr(0, 66) + "//" + kFold + "'abcdef'", true, false},
        {"doubled_apostrophe_at_the_limit", l69.substr(0, 66) + "//'ab''cd'", 72, false,
         l69.substr(0, 66) + "//" + kFold + "'ab''cd'", true, false},
        {"string_ends_before_the_limit", l69.substr(0, 60) + "//'ab'//namexy", 72, false,
         l69.substr(0, 60) + "//'ab'//" + kFold + "namexy", true, false},
        {"string_open_at_the_end", l69.substr(0, 60) + "//'abc", 72, false, l69.substr(0, 60) + "//'abc", true, true},
        {"string_from_the_line_before", "     &abc'//" + std::string(62, 'x'), 72, true,
         "     &abc'//" + kFold + std::string(62, 'x'), true, false},
        {"string_from_the_line_before_across_the_limit", "     &" + std::string(70, 'a') + "'//b", 72, true,
         "     &" + std::string(70, 'a') + "'//b", false, false},
        {"string_too_long_for_a_line", "      s = '" + std::string(70, 'a') + "'", 72, false,
         "      s = " + kFold + "'" + std::string(70, 'a') + "'", false, false},
        {"string_too_long_after_a_fold", l69.substr(0, 60) + "//'" + std::string(70, 'a') + "'", 72, false,
         l69.substr(0, 60) + "//" + kFold + "'" + std::string(70, 'a') + "'", false, false},
        {"bang_in_a_string_is_text", l69.substr(0, 60) + "//'a!b'//cdefgh", 72, false,
         l69.substr(0, 60) + "//'a!b'//" + kFold + "cdefgh", true, false},
        // a run too long for a line is cut at the last column
        {"name_too_long_for_a_line", "      " + std::string(80, 'a'), 72, false,
         "      " + std::string(66, 'a') + kFold + std::string(14, 'a'), true, false},
        {"first_text_stays_on_the_line", "      x" + std::string(70, 'a'), 72, false,
         "      x" + std::string(65, 'a') + kFold + std::string(5, 'a'), true, false},
        // several folds, and other widths
        {"three_pieces", "      " + std::string(150, 'a'), 72, false,
         "      " + std::string(66, 'a') + kFold + std::string(65, 'a') + kFold + std::string(19, 'a'), true, false},
        {"width_132", line_to(131) + "+abc", 132, false, line_to(131) + "+" + kFold + "abc", true, false},
        {"width_132_fits", line_to(132), 132, false, line_to(132), true, false},
    };
    return cases;
}

class Folds : public testing::TestWithParam<FoldCase> {};

TEST_P(Folds, Fold)
{
    const FoldCase& c = GetParam();
    std::string out;
    bool in_string = c.in_string;
    EXPECT_EQ(fold_line(c.line, c.width, in_string, out), c.fits);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(in_string, c.in_string_after);
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Folds, testing::ValuesIn(fold_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The fold of random statement lines: put back together, the pieces are
// the line; each piece's statement text ends by the last column, unless
// the line holds a string or a run too long for a piece; and no fold falls
// inside a run or a string that a piece could hold.
TEST(Fold, RandomLines)
{
    static constexpr char kAlphabet[] = "ab1.5D_+*() '!\t";
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    for (int n = 0; n < 20000; ++n) {
        std::string line = "      x=";
        for (std::size_t len = rng() % 160; len-- > 0;)
            line += kAlphabet[pick(rng)];
        std::string out;
        bool in_string = false;
        const bool fits = fold_line(line, dpfixup::rules::kFixedFormWidth, in_string, out);
        std::string back;
        std::size_t from = 0;
        for (std::size_t at = out.find(kFold); at != std::string::npos; at = out.find(kFold, from)) {
            const std::string piece = out.substr(from, at - from);
            back += piece;
            // A fold between two characters of a run: only in one longer
            // than a line holds.
            const std::size_t cut = back.size();
            if (dpfixup::rules::holds_together(line[cut - 1]) && dpfixup::rules::holds_together(line[cut])) {
                std::size_t run = cut, end = cut;
                while (run > 0 && dpfixup::rules::holds_together(line[run - 1]))
                    --run;
                while (end < line.size() && dpfixup::rules::holds_together(line[end]))
                    ++end;
                EXPECT_GT(end - run, dpfixup::rules::kFixedFormWidth - linecnttxt.size())
                    << "'" << line << "' folded inside a run at " << cut;
            }
            if (fits) {
                EXPECT_LE(columns(from == 0 ? piece : std::string(linecnttxt) + piece),
                          dpfixup::rules::kFixedFormWidth)
                    << "'" << line << "'";
            }
            from = at + kFold.size();
        }
        // The last piece too: its statement text, up to a '!' outside a
        // string and without the blanks after it, ends by the last column.
        const std::size_t last = back.size();
        back += out.substr(from);
        EXPECT_EQ(back, line);
        if (fits) {
            std::size_t text_end = line.size();
            bool quoted = false;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\'') {
                    quoted = !quoted;
                } else if (line[i] == '!' && !quoted) {
                    text_end = i;
                    break;
                }
            }
            while (text_end > last && (line[text_end - 1] == ' ' || line[text_end - 1] == '\t'))
                --text_end;
            if (text_end > last) {
                const std::string text = line.substr(last, text_end - last);
                EXPECT_LE(columns(last == 0 ? text : std::string(linecnttxt) + text), dpfixup::rules::kFixedFormWidth)
                    << "'" << line << "': the last piece";
            }
        }
    }
}

// The staged loop reading statements, folding as asked: which lines it
// folds, which it writes whole, and which it reports.
TEST(Fold, ThroughTheStagedLoop)
{
    using dpfixup::Folding;
    struct LoopCase {
        const char* name;
        std::string in;
        Folding folding;
        std::string out;
        std::vector<std::size_t> unfolded;
    };
    const Folding standard{dpfixup::rules::kFixedFormWidth, false};
    const Folding every72{dpfixup::rules::kFixedFormWidth, true};
    const std::string mark(linecnttxt);
    // 67 characters as read, 95 once its constants are rewritten.
    const std::string sum = "      x = 1.5+2.5+3.5+4.5+5.5+6.5+7.5+8.5+9.5+1.5+2.5+3.5+4.5+5.5+a";
    const std::string sum_head = "      x = 1.5D0+2.5D0+3.5D0+4.5D0+5.5D0+6.5D0+7.5D0+8.5D0+9.5D0+1.5D0+";
    const std::string format = "  100 format(1x,'value of the first coefficient',e25.17,' and of the second',e25.17)";
    const std::string over_long = "      f = " + std::string(61, 'x') + "+1.";
    const LoopCase cases[] = {
        {"within_72_as_read", sum + "\n", standard, sum_head + "\n" + mark + "2.5D0+3.5D0+4.5D0+5.5D0+a\n\n", {}},
        {"over_72_as_read", sum + "+b+c+d+e+f+g\n", standard,
         sum_head + "2.5D0+3.5D0+4.5D0+5.5D0+a+b+c+d+e+f+g\n\n", {}},
        {"every_line", sum + "+b+c+d+e+f+g\n", every72,
         sum_head + "\n" + mark + "2.5D0+3.5D0+4.5D0+5.5D0+a+b+c+d+e+f+g\n\n", {}},
        {"no_fold", sum + "\n", {}, sum_head + "2.5D0+3.5D0+4.5D0+5.5D0+a\n\n", {}},
        {"format_whole", format + "\n", every72, format + "\n\n", {1}},
        {"format_continued_whole", "      x = 1\n" + format.substr(0, 60) + "\n     &" + format.substr(60) +
                                       std::string(50, ' ') + "x\n",
         every72,
         "      x = 1\n" + format.substr(0, 60) + "\n     &" + format.substr(60) + std::string(50, ' ') + "x\n\n",
         {3}},
        {"end_whole", "      end subroutine " + std::string(60, 'f') + "\n", every72,
         "      end subroutine " + std::string(60, 'f') + "\n\n", {}},
        {"comment_line_whole", "* " + std::string(80, 'c') + "\n", every72, "* " + std::string(80, 'c') + "\n\n", {}},
        {"directive_whole", "#define C " + std::string(80, 'c') + "\n", every72,
         "#define C " + std::string(80, 'c') + "\n\n", {}},
        {"string_from_the_line_before", "      s = 'abc\n     &" + std::string(70, 'd') + "'\n", every72,
         "      s = 'abc\n     &" + std::string(70, 'd') + "'\n\n", {2}},
        {"marked_line", over_long + "\n" + std::string(30, 'y') + "+1.5*a+2.5*b+3.5*c+4.5*d+5.5*e\n", standard,
         over_long + "D0\n" + mark + "\t" + std::string(30, 'y') + "+1.5D0*a+2.5D0*b+3.5D0*c+4.5D0*d+\n" + mark +
             "5.5D0*e\n\n",
         {}},
    };
    for (const LoopCase& c : cases) {
        dpfixup::detail::StagedLoop loop(dpfixup::detail::Reading::statements, c.folding);
        filters::OutBuf out;
        loop.feed(c.in, out);
        loop.finish(out);
        EXPECT_EQ(out.str(), c.out) << c.name;
        EXPECT_EQ(loop.unfolded(), c.unfolded) << c.name;
    }
}

// A loop that is given a second input counts its lines, and lists those
// it could not fold, anew.
TEST(Fold, StagedLoopStartsEachInputAnew)
{
    const std::string too_long = "      s = '" + std::string(70, 'a') + "'\n";
    dpfixup::detail::StagedLoop loop(dpfixup::detail::Reading::statements,
                                     {dpfixup::rules::kFixedFormWidth, true});
    for (int input = 0; input < 2; ++input) {
        filters::OutBuf out;
        loop.feed("      x = 1\n" + too_long, out);
        loop.finish(out);
        EXPECT_EQ(loop.unfolded(), std::vector<std::size_t>{2}) << "input " << input;
    }
}

} // namespace
