// Fortran from real generators through the built dpfixup (and through the
// staged reference of its rules) and two compilers:
// Maxima's fortran() and FORM's Fortran writer (exact rationals and
// `Format float`), run at test time by the scripts in tests/generators/,
// with every printed value checked to 1e-13 against the generator's own
// exact value. Each generator's files are checked first for the wraps they
// are there to bring: inside numbers, before a `./`, in statements of
// hundreds of lines.
#include "generated_files.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace fortran_run;
using generated::Kind;

// A generator's files, made once per test program.
const std::vector<generated::File>& files_of(const generated::Generator& g)
{
    static TempDir dir;
    static std::map<Kind, std::vector<generated::File>> made;
    auto [it, fresh] = made.try_emplace(g.kind);
    if (fresh && dir.ok())
        for (int size = 1; size <= generated::kSizes; ++size)
            it->second.push_back(generated::generate(g, size, dir.path(), GENERATORS_DIR));
    return it->second;
}

const generated::Generator& generator(Kind kind)
{
    for (const generated::Generator& g : generated::generators())
        if (g.kind == kind)
            return g;
    std::abort();
}

// The files of a generator, or a skip where the generator is missing.
#define GENERATED_FILES(kind, files)                                                    \
    const generated::Generator& gen_ = generator(kind);                                 \
    if (!have_command(gen_.tool))                                                       \
        GTEST_SKIP() << gen_.tool << " not found: the test of its output is skipped";   \
    const std::vector<generated::File>& files = files_of(gen_);                         \
    ASSERT_EQ(files.size(), std::size_t{generated::kSizes});                            \
    for (const generated::File& f : files)                                              \
        ASSERT_TRUE(f.error.empty()) << f.error

// The least of each kind of wrap that a generator's files must hold, so
// that the value checks meet them: Maxima wraps anywhere (mantissa digits,
// the exponent letter and the exponent's digits go on to the next line,
// and one statement is over 250 continuation lines long); FORM wraps its
// long integers anywhere, also right before their `./`; its float output,
// from the same expressions, is long too.
struct WrapCase {
    Kind kind;
    generated::Wraps least;
};

class GeneratorWraps : public ::testing::TestWithParam<WrapCase> {};

std::string wrap_case_name(const ::testing::TestParamInfo<WrapCase>& info)
{
    return generator(info.param.kind).name;
}

void PrintTo(const WrapCase& c, std::ostream* out) { *out << generator(c.kind).name; }

TEST_P(GeneratorWraps, CoverTheLayouts)
{
    const generated::Wraps& least = GetParam().least;
    GENERATED_FILES(GetParam().kind, files);
    generated::Wraps w;
    for (const generated::File& f : files)
        w += generated::count_wraps(f.statements);
    EXPECT_GE(w.continuation_lines, least.continuation_lines);
    EXPECT_GE(w.longest_statement, least.longest_statement);
    EXPECT_GE(w.mantissa_carried, least.mantissa_carried);
    EXPECT_GE(w.exponent_carried, least.exponent_carried);
    EXPECT_GE(w.in_exponent, least.in_exponent);
    EXPECT_GE(w.before_point, least.before_point);
}

const WrapCase kWrapCases[] = {
    {Kind::maxima, {.continuation_lines = 400, .longest_statement = 250, .mantissa_carried = 50,
                    .exponent_carried = 5, .in_exponent = 5}},
    {Kind::form_rational, {.continuation_lines = 500, .mantissa_carried = 5, .before_point = 3}},
    {Kind::form_float, {.continuation_lines = 500}},
};

INSTANTIATE_TEST_SUITE_P(Generators, GeneratorWraps, ::testing::ValuesIn(kWrapCases),
                         wrap_case_name);

// The filter a case runs the files through: the built dpfixup, or the
// staged reference, which reads each statement whole and folds lines into
// 72 columns, as the rules that dpfixup waits for do.
enum class Filter { dpfixup, reference };

struct ValueCase {
    Filter filter;
    Kind kind;
    std::size_t compiler; // in compilers()
    bool any_length;
    const char* waits_for; // nullptr: runs today
};

std::string name_of(const ValueCase& c)
{
    return std::string(c.filter == Filter::reference ? "reference_" : "") +
           generator(c.kind).name + "_" + compilers()[c.compiler].name +
           (c.any_length ? "_any_length" : "_default_length");
}

std::string case_name(const ::testing::TestParamInfo<ValueCase>& info)
{
    return name_of(info.param);
}

void PrintTo(const ValueCase& c, std::ostream* out) { *out << name_of(c); }

class GeneratedValues : public ::testing::TestWithParam<ValueCase> {};

// Every file through the filter and the compiler: it compiles, and every
// value it prints is right to 1e-13.
TEST_P(GeneratedValues, AreDoublePrecision)
{
    const ValueCase& c = GetParam();
    if (c.waits_for && !run_waiting_checks())
        GTEST_SKIP() << waiting_message(c.waits_for);
    const Compiler& compiler = compilers()[c.compiler];
    if (!have_command(compiler.program))
        GTEST_SKIP() << compiler.program << " not found: the compiled check is skipped";
    GENERATED_FILES(c.kind, files);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (const generated::File& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path written = dir / (f.name + ".f");
        const fs::path fixed = dir / (f.name + "-fixed.f");
        ASSERT_TRUE(write_file(written, generated::program(f)));
        ASSERT_EQ(run_dpfixup(c.filter == Filter::reference ? DPFIXUP_STAGED_STATEMENTS
                                                            : DPFIXUP_BIN,
                              written, fixed),
                  0);
        const Outcome run =
            compile_and_run(dir.path(), fixed, compiler, {.cpp = true, .any_length = c.any_length});
        ASSERT_TRUE(run.compiled) << run.log;
        ASSERT_TRUE(run.ran) << run.output;
        const Check check = compare(run.output, f.exact, generated::value_names(f.exact.size()));
        EXPECT_EQ(check.right, f.exact.size()) << check.first_wrong;
    }
}

// Through dpfixup, FORM's float output passes today under both compilers
// at both lengths; Maxima's and FORM's exact rationals wait for wrapped
// numbers, and at the default length for lines kept within it. The staged
// reference passes every case.
const ValueCase kValueCases[] = {
    {Filter::dpfixup, Kind::maxima, 0, true, kWrappedNumber},
    {Filter::dpfixup, Kind::maxima, 1, true, kWrappedNumber},
    {Filter::dpfixup, Kind::maxima, 0, false, kWrappedNumberAndDefaultLength},
    {Filter::dpfixup, Kind::maxima, 1, false, kWrappedNumberAndDefaultLength},
    {Filter::dpfixup, Kind::form_rational, 0, true, kWrappedNumber},
    {Filter::dpfixup, Kind::form_rational, 1, true, kWrappedNumber},
    {Filter::dpfixup, Kind::form_rational, 0, false, kWrappedNumberAndDefaultLength},
    {Filter::dpfixup, Kind::form_rational, 1, false, kWrappedNumberAndDefaultLength},
    {Filter::dpfixup, Kind::form_float, 0, true, nullptr},
    {Filter::dpfixup, Kind::form_float, 1, true, nullptr},
    {Filter::dpfixup, Kind::form_float, 0, false, nullptr},
    {Filter::dpfixup, Kind::form_float, 1, false, nullptr},
    {Filter::reference, Kind::maxima, 0, true, nullptr},
    {Filter::reference, Kind::maxima, 1, true, nullptr},
    {Filter::reference, Kind::maxima, 0, false, nullptr},
    {Filter::reference, Kind::maxima, 1, false, nullptr},
    {Filter::reference, Kind::form_rational, 0, true, nullptr},
    {Filter::reference, Kind::form_rational, 1, true, nullptr},
    {Filter::reference, Kind::form_rational, 0, false, nullptr},
    {Filter::reference, Kind::form_rational, 1, false, nullptr},
    {Filter::reference, Kind::form_float, 0, true, nullptr},
    {Filter::reference, Kind::form_float, 1, true, nullptr},
    {Filter::reference, Kind::form_float, 0, false, nullptr},
    {Filter::reference, Kind::form_float, 1, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Generators, GeneratedValues, ::testing::ValuesIn(kValueCases), case_name);

} // namespace
