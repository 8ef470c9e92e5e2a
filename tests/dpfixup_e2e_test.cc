// End-to-end runs of the built dpfixup binary: a fixture compared byte for
// byte, and generated Fortran compiled with gfortran and with flang after
// the fix-up, whose printed values must be double-precision exact.
#include "generated_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace fortran_run;

int run_dpfixup(const fs::path& in, const fs::path& out)
{
    return fortran_run::run_dpfixup(DPFIXUP_BIN, in, out);
}

TEST(Fixture, ExampleGivesExpectedOutput)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(run_dpfixup(DPFIXUP_EXAMPLE, dir / "out"), 0);
    EXPECT_EQ(read_file(dir / "out"), read_file(DPFIXUP_EXPECTED));
}

// The tests that compile dpfixup's output, once with each compiler:
// skipped where the compiler is missing.
class Compiled : public ::testing::TestWithParam<Compiler> {
protected:
    void SetUp() override
    {
        if (!have_command(GetParam().program))
            GTEST_SKIP() << GetParam().program << " not found: the compiled check is skipped";
    }
};

std::string compiler_name(const ::testing::TestParamInfo<Compiler>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Fortran, Compiled, ::testing::ValuesIn(compilers()), compiler_name);

// dpfixup's output of the example, with the program that calls it and the
// header it includes written beside it, compiled and run: every value it
// prints is double precision.
void check_example(const Compiler& compiler, CompileOptions options)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path fixed = dir / "example.f";
    ASSERT_EQ(run_dpfixup(DPFIXUP_EXAMPLE, fixed), 0);
    ASSERT_TRUE(write_file(dir / "consts.h", generated::kExampleHeader));
    ASSERT_TRUE(write_file(fixed, read_file(fixed) + generated::kExampleMain));
    const Outcome run = compile_and_run(dir.path(), fixed, compiler, options);
    ASSERT_TRUE(run.compiled) << run.log << "\n--- fixed source ---\n" << read_file(fixed);
    ASSERT_TRUE(run.ran) << run.output;
    const Check check = compare(run.output, generated::example_values(), generated::example_names());
    EXPECT_EQ(check.right, 4u) << check.first_wrong;
}

// The example's output is Fortran that the compiler compiles: its
// continuation lines continue their statements and its directives stay
// directives.
TEST_P(Compiled, ExampleOutputCompiles)
{
    check_example(GetParam(), {});
}

// The same at the compiler's default line length, 72 columns: today the
// added exponents take lines past it, and the compiler drops the rest.
TEST_P(Compiled, ExampleOutputCompilesAtDefaultLength)
{
    if (!run_waiting_checks())
        GTEST_SKIP() << waiting_message(kDefaultLength);
    check_example(GetParam(), {.cpp = true, .any_length = false});
}

// ---- generated Fortran --------------------------------------------------

// Statement text together with, for every position, whether a line break
// before it would fall inside a number or a name.
struct Text {
    std::string s;
    std::vector<bool> inside;
    std::vector<bool> in_number; // the position holds a character of a constant

    void plain(const std::string& t)
    {
        s += t;
        inside.resize(s.size(), false);
        in_number.resize(s.size(), false);
    }
    void append(const Text& t)
    {
        s += t.s;
        inside.insert(inside.end(), t.inside.begin(), t.inside.end());
        in_number.insert(in_number.end(), t.in_number.begin(), t.in_number.end());
    }
    void word(const std::string& t)
    {
        plain(t);
        for (std::size_t i = s.size() - t.size() + 1; i < s.size(); ++i)
            inside[i] = true;
    }
    void number(const std::string& t)
    {
        word(t);
        for (std::size_t i = s.size() - t.size(); i < s.size(); ++i)
            in_number[i] = true;
    }
};

struct Constant {
    std::string text;
    long double value;
};

long double value_of(std::string text)
{
    for (char& c : text)
        if (c == 'd' || c == 'D')
            c = 'e';
    return std::strtold(text.c_str(), nullptr);
}

// The forms of a real constant with a kind parameter, as in "1.5_8",
// ".5_8", "1._8", "2.5e-3_dp" and "1e1_8".
enum class KindForm { point_fraction, fraction, point, point_exponent, exponent, count };

// A real constant of the given form with the kind parameter "_8" or
// "_dp", both double precision in the generated program. Its exponent
// letter is E or e: gfortran rejects a D exponent together with a kind.
std::string make_kind_constant(std::mt19937& rng, KindForm form)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i)
            d += static_cast<char>('0' + pick(i == 0 && n > 1 ? 1 : 0, 9));
        return d;
    };
    std::string t;
    switch (form) {
    case KindForm::point_fraction:
        t = digits(pick(1, 2)) + "." + digits(pick(1, 3));
        break;
    case KindForm::fraction:
        t = "." + std::to_string(pick(1, 999));
        break;
    case KindForm::point:
        t = digits(pick(1, 2)) + ".";
        break;
    case KindForm::point_exponent:
    case KindForm::exponent:
        t = digits(1);
        if (form == KindForm::point_exponent)
            t += "." + digits(pick(0, 2));
        t += "eE"[pick(0, 1)];
        if (const int sign = pick(0, 2); sign > 0)
            t += sign == 1 ? '+' : '-';
        // One exponent digit, or two of which the first is 0.
        if (pick(0, 1) == 0)
            t += '0';
        t += static_cast<char>('0' + pick(0, 2));
        break;
    case KindForm::count:
        break;
    }
    return t + (pick(0, 1) ? "_8" : "_dp");
}

// A real constant in one of the forms a generator writes: "0.1", ".25",
// "7.", "2.5e-3", "7.d2", "3E+1", with every exponent letter; with `kinds`,
// a third of them have a kind parameter.
Constant make_constant(std::mt19937& rng, bool kinds = false)
{
    static const char* const classic[] = {"1.", "3.", "0.1", ".25", "2.5e-3", "7.d2", "0.3"};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (;;) {
        std::string t;
        if (kinds && pick(0, 2) == 0) {
            t = make_kind_constant(rng, static_cast<KindForm>(pick(0, int(KindForm::count) - 1)));
        } else if (pick(0, 3) == 0) {
            t = classic[pick(0, std::size(classic) - 1)];
        } else {
            const int whole = pick(0, 2);
            const int frac = pick(0, 3);
            const bool exponent = pick(0, 2) == 0;
            if (whole + frac == 0)
                continue;
            for (int i = 0; i < whole; ++i)
                t += static_cast<char>('0' + pick(i == 0 && whole > 1 ? 1 : 0, 9));
            // Without a point and an exponent it would be an integer.
            if (!exponent || frac > 0 || pick(0, 1) == 0 || whole == 0)
                t += '.';
            for (int i = 0; i < frac; ++i)
                t += static_cast<char>('0' + pick(0, 9));
            if (exponent) {
                t += "eEdD"[pick(0, 3)];
                const int sign = pick(0, 2);
                if (sign > 0)
                    t += sign == 1 ? '+' : '-';
                t += static_cast<char>('0' + pick(0, 2));
            }
        }
        const long double v = value_of(t);
        if (v >= 1e-3L && v <= 1e3L)
            return {t, v};
    }
}

// One term: c1*c2, c1/c2 or sqrt(c1)*c2, of a size that keeps every
// constant visible in the sum to well below single precision.
struct Term {
    Text text;
    long double value;
};

// The variable y of the program and its value, exact in binary.
constexpr const char* kYSource = "0.75";
constexpr long double kY = 0.75L;

// `x1` is the value of x(1), which a term may use when it is set; a term
// may also use y, so that names follow a '*'.
Term make_term(std::mt19937& rng, const long double* x1, bool kinds)
{
    constexpr long double kMin = 0.1L;
    constexpr long double kMax = 10.0L;
    for (;;) {
        const Constant a = make_constant(rng, kinds);
        const Constant b = make_constant(rng, kinds);
        Term t;
        switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
        case 10:
            t.text.number(a.text);
            t.text.plain("*");
            t.text.word("y");
            t.value = a.value * kY;
            if (t.value >= kMin && t.value <= kMax)
                return t;
            continue;
        case 11:
            if (!x1)
                continue;
            t.text.number(a.text);
            t.text.plain("*");
            t.text.word("x(1)");
            t.value = a.value * *x1;
            if (t.value >= kMin && t.value <= kMax)
                return t;
            continue;
        case 0:
            t.text.word("sqrt");
            t.text.plain("(");
            t.text.number(a.text);
            t.text.plain(")*");
            t.value = std::sqrt(a.value) * b.value;
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            t.text.number(a.text);
            t.text.plain("/");
            t.value = a.value / b.value;
            break;
        default:
            t.text.number(a.text);
            t.text.plain("*");
            t.value = a.value * b.value;
            break;
        }
        t.text.number(b.text);
        if (t.value >= kMin && t.value <= kMax)
            return t;
    }
}

struct Statement {
    Text text;
    long double value;
};

// "x(k) = (t1 + t2-t3 ...)" of 20 to 40 terms, signs with and without
// blanks. The signs are drawn until the sum is not much smaller than the
// sum of the magnitudes, so that rounding in double precision stays far
// below the test's bound.
Statement make_statement(std::mt19937& rng, int k, const long double* x1, bool kinds)
{
    constexpr long double kMaxCancel = 4.0L;
    const int n = std::uniform_int_distribution<int>(20, 40)(rng);
    std::vector<Term> terms;
    long double magnitude = 0;
    for (int i = 0; i < n; ++i) {
        terms.push_back(make_term(rng, x1, kinds));
        magnitude += terms.back().value;
    }
    for (;;) {
        Statement st;
        st.text.plain("x(" + std::to_string(k) + ") = (");
        st.value = 0;
        for (int i = 0; i < n; ++i) {
            const bool minus = i > 0 && std::uniform_int_distribution<int>(0, 2)(rng) == 0;
            const bool blanks = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
            if (i > 0)
                st.text.plain(blanks ? (minus ? " - " : " + ") : (minus ? "-" : "+"));
            st.text.append(terms[i].text);
            st.value += minus ? -terms[i].value : terms[i].value;
        }
        st.text.plain(")");
        if (magnitude <= kMaxCancel * std::fabs(st.value))
            return st;
    }
}

constexpr const char* kMargin = "      ";
constexpr std::size_t kWidth = 72; // columns 7 to 78
constexpr std::string_view kTokenEnds = " */()";

// Wraps a statement into fixed-form lines of 78 columns: further lines start
// with six blanks and no mark of their own, and a line whose break falls
// inside a number or a name ends in a backslash (in column 78 at most).
// dpfixup moves the rest of a split token up to the line before; that token
// does not count in the width of its line, so that every line but the last
// is still over-long once joined and marks the line after it.
std::vector<std::string> wrap(const Text& t)
{
    std::vector<std::string> lines;
    std::size_t p = 0;
    bool split = false;
    for (;;) {
        const std::size_t from = split ? t.s.find_first_of(kTokenEnds, p) : p;
        if (t.s.size() - from <= kWidth) {
            lines.push_back(kMargin + t.s.substr(p));
            return lines;
        }
        std::size_t cut = from + kWidth;
        split = t.inside[cut];
        if (split) {
            --cut; // room for the backslash
            split = t.inside[cut];
        }
        lines.push_back(kMargin + t.s.substr(p, cut - p) + (split ? "\\" : ""));
        p = cut;
    }
}

// Characters of an over-long line: the line after it is marked.
constexpr std::size_t kOverlong = kWidth + 1;
// The shortest line that is marked.
constexpr std::size_t kMinMarked = 3;
// How far past the first possible break a break before a name is looked for.
constexpr std::size_t kNameReach = 16;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Wraps a statement into lines that start in column 1, with no margin,
// breaking only between tokens. Every line but the last is over-long, so
// that dpfixup marks the line after it, and no further line is shorter than
// the shortest marked line. A break goes before a name where one is near,
// so that many further lines start with a letter and get both the mark and
// the tab. With `long_last`, the last line is over-long too.
std::vector<std::string> wrap_column1(const Text& t, bool long_last)
{
    const std::size_t rest_min = long_last ? kOverlong : kMinMarked;
    std::vector<std::string> lines;
    std::size_t p = 0;
    for (;;) {
        auto find_cut = [&](bool name, std::size_t reach) {
            for (std::size_t c = p + kOverlong; c < p + kOverlong + reach; ++c) {
                if (c + rest_min > t.s.size())
                    break;
                if (!t.inside[c] && (!name || is_letter(t.s[c])))
                    return c;
            }
            return std::string::npos;
        };
        std::size_t cut = find_cut(true, kNameReach);
        if (cut == std::string::npos)
            cut = find_cut(false, t.s.size());
        if (cut == std::string::npos) {
            lines.push_back(t.s.substr(p));
            return lines;
        }
        lines.push_back(t.s.substr(p, cut - p));
        p = cut;
    }
}

// The longest line, as read, that does not make the next line a
// continuation line.
constexpr std::size_t kMaxNotOverlong = kWidth;
// Statement characters on an over-long line from column 7 (73 to 78
// characters as read, a backslash not counted).
constexpr std::size_t kMinPackedText = kOverlong - std::string_view(kMargin).size();
constexpr std::size_t kMaxPackedText = kWidth;
// Last lines of 66 to 72 characters as read: full enough that the added
// exponents and the marking take them past 72 as written.
constexpr std::size_t kFullLastLine = 66;

// Wraps a statement from column 7 with no mark of its own, as `wrap` does,
// but with every line but the last over-long as read (73 to 78 characters,
// a final backslash not counted) and the last one 72 characters or fewer,
// most of them 66 to 72. The line lengths are chosen first, from the last
// line back, and a break that falls inside a number or a name is a split
// with a backslash. Returns nothing when the statement's length does not
// fit the lines chosen.
std::vector<std::string> wrap_packed(const Text& t, std::mt19937& rng)
{
    const std::size_t margin = std::string_view(kMargin).size();
    const std::size_t size = t.s.size();
    // Whether, with `last` characters on the last line, the rest fills
    // over-long lines exactly. The lengths of the last line that do, and
    // those of them that make it 66 characters or more.
    auto fits = [&](std::size_t last) {
        const std::size_t rest = size - last;
        const std::size_t lines = (rest + kMaxPackedText - 1) / kMaxPackedText;
        return lines > 0 && lines * kMinPackedText <= rest;
    };
    std::vector<std::size_t> all, full;
    for (std::size_t last = 1; last <= kMaxNotOverlong - margin && last < size; ++last) {
        if (fits(last)) {
            all.push_back(last);
            if (last + margin >= kFullLastLine)
                full.push_back(last);
        }
    }
    // Three statements in four get a full last line.
    const bool want_full = std::uniform_int_distribution<int>(0, 3)(rng) != 0;
    const std::vector<std::size_t>& choice = want_full ? full : all;
    if (choice.empty())
        return {};
    const std::size_t last =
        choice[std::uniform_int_distribution<std::size_t>(0, choice.size() - 1)(rng)];

    // The over-long lines: as few as hold the rest, each of them given
    // a random share of the characters beyond the minimum.
    const std::size_t rest = size - last;
    std::vector<std::size_t> widths((rest + kMaxPackedText - 1) / kMaxPackedText, kMinPackedText);
    for (std::size_t extra = rest - widths.size() * kMinPackedText; extra > 0;) {
        std::size_t& w = widths[std::uniform_int_distribution<std::size_t>(0, widths.size() - 1)(rng)];
        if (w < kMaxPackedText) {
            ++w;
            --extra;
        }
    }
    std::vector<std::string> lines;
    std::size_t p = 0;
    for (const std::size_t w : widths) {
        lines.push_back(kMargin + t.s.substr(p, w) + (t.inside[p + w] ? "\\" : ""));
        p += w;
    }
    lines.push_back(kMargin + t.s.substr(p));
    return lines;
}

// Wraps a statement as a generator that marks its continuation lines does:
// the first line from column 7, every further line with `&` in column 6,
// every line `columns` characters or fewer as read. A break that falls
// inside a number or a name is a split with a backslash, in the last
// column at most.
std::vector<std::string> wrap_ampersand(const Text& t, std::size_t columns)
{
    const std::string continued = "     &";
    const std::size_t width = columns - continued.size();
    std::vector<std::string> lines;
    std::size_t p = 0;
    for (;;) {
        const std::string margin = lines.empty() ? kMargin : continued;
        if (t.s.size() - p <= width) {
            lines.push_back(margin + t.s.substr(p));
            return lines;
        }
        std::size_t cut = p + width;
        bool split = t.inside[cut];
        if (split) {
            --cut; // room for the backslash
            split = t.inside[cut];
        }
        lines.push_back(margin + t.s.substr(p, cut - p) + (split ? "\\" : ""));
        p = cut;
    }
}

// Most blanks in front of the tab of a tab-form continuation line.
constexpr int kMaxBlanksBeforeTab = 5;

// Wraps a statement into a first line from column 7 and tab-form
// continuation lines: up to five blanks, a tab, a digit from 1 to 9, the
// statement text. Breaks fall between tokens only; every line but the last
// is over-long as read and the last is 72 characters or fewer. Returns
// nothing when the statement's end does not fit that.
std::vector<std::string> wrap_tab_form(const Text& t, std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::string> lines;
    std::size_t p = 0;
    for (;;) {
        std::string margin = kMargin;
        if (!lines.empty())
            margin = std::string(pick(0, kMaxBlanksBeforeTab), ' ') + "\t" +
                     static_cast<char>('0' + (lines.size() - 1) % 9 + 1);
        if (margin.size() + t.s.size() - p <= kMaxNotOverlong) {
            lines.push_back(margin + t.s.substr(p));
            return lines;
        }
        std::size_t cut = p + kOverlong - std::min(margin.size(), kOverlong);
        while (cut < t.s.size() && t.inside[cut])
            ++cut;
        if (cut >= t.s.size())
            return {};
        lines.push_back(margin + t.s.substr(p, cut - p));
        p = cut;
    }
}

// How the statements are laid out in the generated source.
enum class Layout {
    margin,  // from column 7, tokens split with a backslash (wrap)
    column1, // from column 1, broken between tokens (wrap_column1)
    ifdef,   // as column1, each statement inside #ifdef ... #endif, its
             // last line over-long; the directives are over-long too
    packed,  // from column 7 with no empty line between statements
             // (wrap_packed)
    amp72,   // `&` in column 6, within 72 columns, no empty line between
             // statements (wrap_ampersand)
    amp78,   // `&` in column 6, within 78 columns (wrap_ampersand)
    tab_form, // tab-form continuation lines, no empty line between
              // statements (wrap_tab_form)
    kinds,   // as margin, a third of the constants with a kind parameter
};

// A macro name that makes its #define and #ifdef lines over-long: the line
// after each of them must still not be marked.
const std::string kGuard = "DPCHECK_STATEMENTS_THAT_THE_GENERATOR_WRAPS_IN_A_CONDITION_OF_ITS_OWN";

struct Program {
    std::string source;
    std::vector<long double> values;
    std::vector<std::string> statements;
    std::vector<std::vector<std::string>> lines; // each statement's lines
    int splits = 0;         // lines that end in a split token
    int number_splits = 0;  // of them, lines that end inside a constant
    int name_starts = 0;    // further lines of a statement that start with a letter
};

// The lines a layout gives a statement; nothing when the statement does
// not fit the layout.
std::vector<std::string> lay_out(const Text& t, Layout layout, std::mt19937& rng)
{
    switch (layout) {
    case Layout::margin:
    case Layout::kinds:
        return wrap(t);
    case Layout::column1:
    case Layout::ifdef:
        return wrap_column1(t, layout == Layout::ifdef);
    case Layout::packed:
        return wrap_packed(t, rng);
    case Layout::amp72:
        return wrap_ampersand(t, kWidth);
    case Layout::amp78:
        return wrap_ampersand(t, kWidth + std::string_view(kMargin).size());
    case Layout::tab_form:
        return wrap_tab_form(t, rng);
    }
    return {};
}

// Layouts that write one statement right after the other: the last line of
// each is short enough as read to leave the next one unmarked.
bool packs_statements(Layout layout)
{
    return layout == Layout::packed || layout == Layout::amp72 || layout == Layout::tab_form;
}

// The characters in front of the statement text on line `i` of a
// statement in the layout.
std::size_t margin_size(Layout layout, const std::string& line, std::size_t i)
{
    if (layout == Layout::column1 || layout == Layout::ifdef)
        return 0;
    if (layout == Layout::tab_form && i > 0)
        return line.find('\t') + 2; // the tab and the digit after it
    return std::string_view(kMargin).size();
}

Program make_program(int count, Layout layout)
{
    std::mt19937 rng(4242);
    Program prog;
    if (layout == Layout::ifdef)
        prog.source = "#define " + kGuard + "\n";
    prog.source += "      program dpcheck\n"
                   "      implicit none\n"
                   "      integer i\n";
    if (layout == Layout::kinds)
        prog.source += "      integer, parameter :: dp = 8\n";
    prog.source += "      double precision y, x(" + std::to_string(count) + ")\n"
                   "      y = " + std::string(kYSource) + "\n\n";
    for (int k = 1; k <= count; ++k) {
        Statement st;
        std::vector<std::string> lines;
        while (lines.empty()) {
            st = make_statement(rng, k, k > 1 ? &prog.values[0] : nullptr, layout == Layout::kinds);
            lines = lay_out(st.text, layout, rng);
        }
        if (layout == Layout::ifdef)
            prog.source += "#ifdef " + kGuard + "\n";
        std::size_t at = 0; // where the next line's part starts in the statement text
        for (std::size_t i = 0; i < lines.size(); ++i) {
            prog.source += lines[i] + "\n";
            const bool split = lines[i].ends_with('\\');
            at += lines[i].size() - margin_size(layout, lines[i], i) - split;
            prog.splits += split;
            prog.number_splits += split && st.text.in_number[at];
            prog.name_starts += i > 0 && is_letter(lines[i][0]);
        }
        // The #endif follows the statement's last, over-long line, and the
        // next statement follows the #ifdef; the packed layouts write the
        // next statement right away; the others part their statements by
        // an empty line.
        if (layout == Layout::ifdef)
            prog.source += "#endif\n";
        else if (!packs_statements(layout))
            prog.source += "\n";
        prog.values.push_back(st.value);
        prog.statements.push_back(st.text.s);
        prog.lines.push_back(lines);
    }
    prog.source += "\n"
                   "      do i = 1, " + std::to_string(count) + "\n"
                   "        write(*,'(ES25.17)') x(i)\n"
                   "      end do\n"
                   "      end\n";
    return prog;
}

// Runs the program's source through dpfixup, compiles it with the compiler
// (with its preprocessor when `cpp`) and checks every printed value.
void check_values(const Program& prog, const Compiler& compiler, bool cpp)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir / "gen.f", prog.source));
    ASSERT_EQ(run_dpfixup(dir / "gen.f", dir / "fixed.f"), 0);
    const Outcome run =
        compile_and_run(dir.path(), dir / "fixed.f", compiler, {.cpp = cpp, .any_length = true});
    ASSERT_TRUE(run.compiled) << run.log << "\n--- fixed source ---\n"
                              << read_file(dir / "fixed.f");
    ASSERT_TRUE(run.ran) << run.output;

    std::vector<std::string> names;
    for (std::size_t k = 1; k <= prog.values.size(); ++k)
        names.push_back("x(" + std::to_string(k) + ")");
    const Check check = compare(run.output, prog.values, names);
    EXPECT_EQ(check.right, prog.values.size())
        << check.first_wrong << "\n" << prog.statements[check.first_wrong_index];
}

constexpr int kStatements = 30;

TEST_P(Compiled, CompiledValuesAreDoublePrecision)
{
    const Program prog = make_program(kStatements, Layout::margin);
    ASSERT_GT(prog.splits, kStatements) << "the generator should split many tokens";
    check_values(prog, GetParam(), false);
}

// The same statements from column 1: further lines that start with a name
// get the continuation mark and then the tab.
TEST_P(Compiled, ColumnOneLayoutGivesTheSameValues)
{
    const Program prog = make_program(kStatements, Layout::column1);
    ASSERT_GT(prog.name_starts, kStatements) << "many further lines should start with a letter";
    check_values(prog, GetParam(), false);
}

// The same statements inside #ifdef ... #endif, with the #endif right
// after a statement's last, over-long line: the directives stay directives.
TEST_P(Compiled, StatementsInsideIfdefGiveTheSameValues)
{
    const Program prog = make_program(kStatements, Layout::ifdef);
    ASSERT_GT(prog.name_starts, kStatements) << "many further lines should start with a letter";
    check_values(prog, GetParam(), true);
}

// Whether every line but the last of a statement is over-long as read and
// the last one is not.
bool only_last_line_fits(const std::vector<std::string>& lines)
{
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].size() <= kMaxNotOverlong)
            return false;
    return lines.size() > 1 && lines.back().size() <= kMaxNotOverlong;
}

// Statements one right after the other, with no empty line between them:
// every line but a statement's last is over-long as read, and most last
// lines are 66 to 72 characters full of constants, which the exponents and
// the marking take past 72 as written. Many breaks split a constant. What
// continues is decided by the lines as the generator wrote them.
TEST_P(Compiled, PackedStatementsStayApart)
{
    const Program prog = make_program(kStatements, Layout::packed);
    int full_last = 0;
    for (const std::vector<std::string>& lines : prog.lines) {
        ASSERT_TRUE(only_last_line_fits(lines)) << lines.front();
        full_last += lines.back().size() >= kFullLastLine;
    }
    ASSERT_GT(full_last, kStatements / 2) << "most last lines should be full";
    ASSERT_GT(prog.number_splits, kStatements / 2) << "the generator should split many constants";
    check_values(prog, GetParam(), true);
}

// A generator that marks its continuation lines with `&` in column 6 and
// keeps every line within `columns` characters.
Program ampersand_program(Layout layout, std::size_t columns)
{
    Program prog = make_program(kStatements, layout);
    for (const std::vector<std::string>& lines : prog.lines) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), columns) << lines[i];
            if (i > 0) {
                EXPECT_TRUE(lines[i].starts_with("     &")) << lines[i];
            }
        }
    }
    EXPECT_GT(prog.number_splits, kStatements / 2) << "the generator should split many constants";
    return prog;
}

// Within 72 columns no line is over-long as read, however far the
// exponents and the joins take it, so nothing is marked: the `&` lines
// continue their statements and the statements, written one right after
// the other, stay apart.
TEST_P(Compiled, AmpersandLinesWithin72ColumnsAreNotMarked)
{
    const Program prog = ampersand_program(Layout::amp72, kWidth);
    check_values(prog, GetParam(), true);
}

// Within 78 columns every line but a statement's last is over-long, and
// the `&` line after it is a continuation line already: it gets no second
// mark. An empty line parts the statements.
TEST_P(Compiled, AmpersandLinesWithin78ColumnsAreNotMarkedTwice)
{
    const std::size_t columns = kWidth + std::string_view(kMargin).size();
    const Program prog = ampersand_program(Layout::amp78, columns);
    int overlong = 0;
    for (const std::vector<std::string>& lines : prog.lines)
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            overlong += lines[i].size() > kMaxNotOverlong;
    ASSERT_GT(overlong, kStatements) << "many lines should be over-long as read";
    check_values(prog, GetParam(), true);
}

// Tab-form continuation lines (up to five blanks, a tab, a digit 1 to 9)
// after over-long lines are continuation lines already and get no mark:
// marked, the digit would join the statement text, and a constant after
// it would take the digit in front. No empty line parts the statements.
TEST_P(Compiled, TabFormContinuationLinesAreNotMarked)
{
    const Program prog = make_program(kStatements, Layout::tab_form);
    int digit_starts = 0;   // continuation lines whose text starts with a digit
    int blanks_first = 0;   // continuation lines with blanks before the tab
    for (const std::vector<std::string>& lines : prog.lines) {
        ASSERT_TRUE(only_last_line_fits(lines)) << lines.front();
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::size_t tab = lines[i].find('\t');
            ASSERT_LE(tab, std::size_t{kMaxBlanksBeforeTab}) << lines[i];
            digit_starts += std::isdigit(static_cast<unsigned char>(lines[i][tab + 2])) != 0;
            blanks_first += tab > 0;
        }
    }
    ASSERT_GT(digit_starts, 0) << "some continuation lines should start with a constant";
    ASSERT_GT(blanks_first, 0) << "some continuation lines should have blanks before the tab";
    if (GetParam().blanks_before_tab_form) {
        check_values(prog, GetParam(), true);
    } else {
        // This compiler reads such a line as a new statement, with or
        // without dpfixup: it is given the same lines with the tab in
        // column 1 (shorter, but no line that was over-long before a
        // statement's first line becomes one that is not).
        Program tab_first = prog;
        tab_first.source = std::regex_replace(prog.source, std::regex("\n {1,5}\t"), "\n\t");
        check_values(tab_first, GetParam(), true);
    }
}

// Constants with a kind parameter, in every form, among the others: each
// keeps its form and its exponent letter, and its value is double
// precision through its kind.
TEST_P(Compiled, KindParametersKeepTheirConstants)
{
    const Program prog = make_program(kStatements, Layout::kinds);
    ASSERT_GT(prog.splits, kStatements) << "the generator should split many tokens";
    const char* const forms[] = {
        R"((^|[^0-9.])[0-9]+\.[0-9]+_(8|dp))",       // 1.5_8
        R"((^|[^0-9.])\.[0-9]+_(8|dp))",             // .5_8
        R"([0-9]\._(8|dp))",                         // 1._8
        R"([0-9]\.[0-9]*[eE][-+]?[0-9]+_(8|dp))",    // 2.5e-3_dp
        R"((^|[^0-9.])[0-9]+[eE][-+]?[0-9]+_(8|dp))", // 1e1_8
    };
    static_assert(std::size(forms) == static_cast<std::size_t>(KindForm::count));
    for (const char* form : forms) {
        const std::regex re(form);
        int found = 0;
        for (const std::string& st : prog.statements)
            found += std::distance(std::sregex_iterator(st.begin(), st.end(), re), std::sregex_iterator());
        EXPECT_GT(found, 2) << "too few constants of the form " << form;
    }
    check_values(prog, GetParam(), true);
}

} // namespace
