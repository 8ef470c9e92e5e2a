// End-to-end runs of the built dpfixup binary: a fixture compared byte for
// byte, and generated Fortran compiled with gfortran after the fix-up, whose
// printed values must be double-precision exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.flush()) << "cannot write " << path;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command and returns its exit status (-1 if it did not exit).
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "dpfixup-e2e-XXXXXX").string();
        if (::mkdtemp(templ.data()))
            path_ = templ;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

int run_dpfixup(const fs::path& in, const fs::path& out)
{
    return shell(quoted(DPFIXUP_BIN) + " < " + quoted(in) + " > " + quoted(out));
}

TEST(Fixture, ExampleGivesExpectedOutput)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(run_dpfixup(DPFIXUP_EXAMPLE, dir / "out"), 0);
    EXPECT_EQ(read_file(dir / "out"), read_file(DPFIXUP_EXPECTED));
}

// The tests that compile dpfixup's output: skipped where gfortran is
// missing.
class Gfortran : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (shell("command -v gfortran >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gfortran not found: the compiled check is skipped";
    }
};

// The example's output is Fortran that gfortran compiles: its continuation
// lines continue their statements and its directives stay directives. The
// header it includes is written beside it.
TEST_F(Gfortran, ExampleOutputCompiles)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(run_dpfixup(DPFIXUP_EXAMPLE, dir / "example.f"), 0);
    write_file(dir / "consts.h", "! constants of the example: none are needed\n");
    ASSERT_EQ(shell("cd " + quoted(dir / ".") + " && gfortran -cpp -ffixed-line-length-none -c "
                    "example.f 2> log"),
              0)
        << read_file(dir / "log") << "\n--- fixed source ---\n" << read_file(dir / "example.f");
}

// ---- generated Fortran --------------------------------------------------

// Statement text together with, for every position, whether a line break
// before it would fall inside a number or a name.
struct Text {
    std::string s;
    std::vector<bool> inside;

    void plain(const std::string& t)
    {
        s += t;
        inside.resize(s.size(), false);
    }
    void append(const Text& t)
    {
        s += t.s;
        inside.insert(inside.end(), t.inside.begin(), t.inside.end());
    }
    void word(const std::string& t)
    {
        plain(t);
        for (std::size_t i = s.size() - t.size() + 1; i < s.size(); ++i)
            inside[i] = true;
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

// A real constant in one of the forms a generator writes: "0.1", ".25",
// "7.", "2.5e-3", "7.d2", "3E+1", with every exponent letter.
Constant make_constant(std::mt19937& rng)
{
    static const char* const classic[] = {"1.", "3.", "0.1", ".25", "2.5e-3", "7.d2", "0.3"};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (;;) {
        std::string t;
        if (pick(0, 3) == 0) {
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
Term make_term(std::mt19937& rng, const long double* x1)
{
    constexpr long double kMin = 0.1L;
    constexpr long double kMax = 10.0L;
    for (;;) {
        const Constant a = make_constant(rng);
        const Constant b = make_constant(rng);
        Term t;
        switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
        case 10:
            t.text.word(a.text);
            t.text.plain("*");
            t.text.word("y");
            t.value = a.value * kY;
            if (t.value >= kMin && t.value <= kMax)
                return t;
            continue;
        case 11:
            if (!x1)
                continue;
            t.text.word(a.text);
            t.text.plain("*");
            t.text.word("x(1)");
            t.value = a.value * *x1;
            if (t.value >= kMin && t.value <= kMax)
                return t;
            continue;
        case 0:
            t.text.word("sqrt");
            t.text.plain("(");
            t.text.word(a.text);
            t.text.plain(")*");
            t.value = std::sqrt(a.value) * b.value;
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            t.text.word(a.text);
            t.text.plain("/");
            t.value = a.value / b.value;
            break;
        default:
            t.text.word(a.text);
            t.text.plain("*");
            t.value = a.value * b.value;
            break;
        }
        t.text.word(b.text);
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
Statement make_statement(std::mt19937& rng, int k, const long double* x1)
{
    constexpr long double kMaxCancel = 4.0L;
    const int n = std::uniform_int_distribution<int>(20, 40)(rng);
    std::vector<Term> terms;
    long double magnitude = 0;
    for (int i = 0; i < n; ++i) {
        terms.push_back(make_term(rng, x1));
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

// How the statements are laid out in the generated source.
enum class Layout {
    margin,  // from column 7, tokens split with a backslash (wrap)
    column1, // from column 1, broken between tokens (wrap_column1)
    ifdef,   // as column1, each statement inside #ifdef ... #endif, its
             // last line over-long; the directives are over-long too
};

// A macro name that makes its #define and #ifdef lines over-long: the line
// after each of them must still not be marked.
const std::string kGuard = "DPCHECK_STATEMENTS_THAT_THE_GENERATOR_WRAPS_IN_A_CONDITION_OF_ITS_OWN";

struct Program {
    std::string source;
    std::vector<long double> values;
    std::vector<std::string> statements;
    int splits = 0;       // lines that end in a split token
    int name_starts = 0;  // further lines of a statement that start with a letter
};

Program make_program(int count, Layout layout)
{
    std::mt19937 rng(4242);
    Program prog;
    if (layout == Layout::ifdef)
        prog.source = "#define " + kGuard + "\n";
    prog.source += "      program dpcheck\n"
                   "      implicit none\n"
                   "      integer i\n"
                   "      double precision y, x(" + std::to_string(count) + ")\n"
                   "      y = " + std::string(kYSource) + "\n\n";
    for (int k = 1; k <= count; ++k) {
        const Statement st = make_statement(rng, k, k > 1 ? &prog.values[0] : nullptr);
        const std::vector<std::string> lines =
            layout == Layout::margin ? wrap(st.text) : wrap_column1(st.text, layout == Layout::ifdef);
        if (layout == Layout::ifdef)
            prog.source += "#ifdef " + kGuard + "\n";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            prog.source += lines[i] + "\n";
            prog.splits += lines[i].ends_with('\\');
            prog.name_starts += i > 0 && is_letter(lines[i][0]);
        }
        // The #endif follows the statement's last, over-long line, and the
        // next statement follows the #ifdef; the other layouts part their
        // statements by an empty line.
        prog.source += layout == Layout::ifdef ? "#endif\n" : "\n";
        prog.values.push_back(st.value);
        prog.statements.push_back(st.text.s);
    }
    prog.source += "\n"
                   "      do i = 1, " + std::to_string(count) + "\n"
                   "        write(*,'(ES25.17)') x(i)\n"
                   "      end do\n"
                   "      end\n";
    return prog;
}

// Runs the program's source through dpfixup, compiles it with gfortran
// (with its preprocessor when `cpp`) and checks every printed value.
void check_values(const Program& prog, bool cpp)
{
    constexpr long double kMaxRelError = 1e-13L;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    write_file(dir / "gen.f", prog.source);
    ASSERT_EQ(run_dpfixup(dir / "gen.f", dir / "fixed.f"), 0);
    ASSERT_EQ(shell(std::string("gfortran -ffixed-form -ffixed-line-length-none ") +
                    (cpp ? "-cpp " : "") + "-o " + quoted(dir / "prog") + " " +
                    quoted(dir / "fixed.f") + " 2> " + quoted(dir / "log")),
              0)
        << read_file(dir / "log") << "\n--- fixed source ---\n" << read_file(dir / "fixed.f");
    ASSERT_EQ(shell(quoted(dir / "prog") + " > " + quoted(dir / "values")), 0);

    std::istringstream printed(read_file(dir / "values"));
    std::string word;
    for (std::size_t k = 0; k < prog.values.size(); ++k) {
        ASSERT_TRUE(printed >> word) << "missing value " << k + 1;
        const long double got = std::strtold(word.c_str(), nullptr);
        const long double want = prog.values[k];
        EXPECT_LT(std::fabs(got - want) / std::fabs(want), kMaxRelError)
            << "x(" << k + 1 << ") = " << word << ", exact "
            << std::setprecision(20) << want << "\n" << prog.statements[k];
    }
}

constexpr int kStatements = 30;

TEST_F(Gfortran, CompiledValuesAreDoublePrecision)
{
    const Program prog = make_program(kStatements, Layout::margin);
    ASSERT_GT(prog.splits, kStatements) << "the generator should split many tokens";
    check_values(prog, false);
}

// The same statements from column 1: further lines that start with a name
// get the continuation mark and then the tab.
TEST_F(Gfortran, ColumnOneLayoutGivesTheSameValues)
{
    const Program prog = make_program(kStatements, Layout::column1);
    ASSERT_GT(prog.name_starts, kStatements) << "many further lines should start with a letter";
    check_values(prog, false);
}

// The same statements inside #ifdef ... #endif, with the #endif right
// after a statement's last, over-long line: the directives stay directives.
TEST_F(Gfortran, StatementsInsideIfdefGiveTheSameValues)
{
    const Program prog = make_program(kStatements, Layout::ifdef);
    ASSERT_GT(prog.name_starts, kStatements) << "many further lines should start with a letter";
    check_values(prog, true);
}

} // namespace
