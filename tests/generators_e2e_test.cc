// Fortran from real generators through the built dpfixup and two compilers:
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

generated::Wraps all_wraps(const std::vector<generated::File>& files)
{
    generated::Wraps sum;
    for (const generated::File& f : files) {
        const generated::Wraps w = generated::count_wraps(f.statements);
        sum.continuation_lines += w.continuation_lines;
        sum.longest_statement = std::max(sum.longest_statement, w.longest_statement);
        sum.in_number += w.in_number;
        sum.mantissa_carried += w.mantissa_carried;
        sum.exponent_carried += w.exponent_carried;
        sum.in_exponent += w.in_exponent;
        sum.before_point += w.before_point;
    }
    return sum;
}

// The statements of over 250 continuation lines that the Maxima script
// asks for.
constexpr int kLongStatement = 250;

// Maxima wraps anywhere: mantissa digits, the exponent letter and the
// exponent's digits go on to the next line.
TEST(Generators, MaximaWrapsInsideNumbers)
{
    GENERATED_FILES(Kind::maxima, files);
    const generated::Wraps w = all_wraps(files);
    EXPECT_GT(w.mantissa_carried, 50);
    EXPECT_GT(w.exponent_carried, 5);
    EXPECT_GT(w.in_exponent, 5);
    EXPECT_GT(w.longest_statement, kLongStatement);
}

// FORM wraps its long integers anywhere, also right before their `./`.
TEST(Generators, FormWrapsLongIntegers)
{
    GENERATED_FILES(Kind::form_rational, files);
    const generated::Wraps w = all_wraps(files);
    EXPECT_GT(w.mantissa_carried, 5);
    EXPECT_GT(w.before_point, 2);
    EXPECT_GT(w.continuation_lines, 500);
}

// FORM's float output, from the same expressions, is long too.
TEST(Generators, FormFloatIsLong)
{
    GENERATED_FILES(Kind::form_float, files);
    EXPECT_GT(all_wraps(files).continuation_lines, 500);
}

// What a check waits for, when it fails with today's dpfixup.
#define WRAPPED_NUMBER "a number that the generator wraps onto a continuation line read as one constant"
#define DEFAULT_LENGTH "dpfixup's output kept within the compilers' default line length of 72 columns"
constexpr const char* kWrappedNumber = WRAPPED_NUMBER;
constexpr const char* kDefaultLength = DEFAULT_LENGTH;
constexpr const char* kBoth = WRAPPED_NUMBER ", and " DEFAULT_LENGTH;

struct ValueCase {
    Kind kind;
    std::size_t compiler; // in compilers()
    bool any_length;
    const char* waits_for; // nullptr: runs today
};

std::string name_of(const ValueCase& c)
{
    return std::string(generator(c.kind).name) + "_" + compilers()[c.compiler].name +
           (c.any_length ? "_any_length" : "_default_length");
}

std::string case_name(const ::testing::TestParamInfo<ValueCase>& info)
{
    return name_of(info.param);
}

void PrintTo(const ValueCase& c, std::ostream* out) { *out << name_of(c); }

class GeneratedValues : public ::testing::TestWithParam<ValueCase> {};

// Every file through dpfixup and the compiler: it compiles, and every value
// it prints is right to 1e-13.
TEST_P(GeneratedValues, AreDoublePrecision)
{
    const ValueCase& c = GetParam();
    if (c.waits_for && !run_waiting_checks())
        GTEST_SKIP() << "waits for " << c.waits_for << " (" << kRunWaiting << "=1 runs it)";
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
        ASSERT_EQ(run_dpfixup(DPFIXUP_BIN, written, fixed), 0);
        const Outcome run =
            compile_and_run(dir.path(), fixed, compiler, {.cpp = true, .any_length = c.any_length});
        ASSERT_TRUE(run.compiled) << run.log;
        ASSERT_TRUE(run.ran) << run.output;
        const Check check = compare(run.output, f.exact, generated::value_names(f.exact.size()));
        EXPECT_EQ(check.right, f.exact.size()) << check.first_wrong;
    }
}

// FORM's float output passes today under both compilers at both lengths;
// Maxima's and FORM's exact rationals wait for wrapped numbers, and at the
// default length for lines kept within it.
const ValueCase kValueCases[] = {
    {Kind::maxima, 0, true, kWrappedNumber},
    {Kind::maxima, 1, true, kWrappedNumber},
    {Kind::maxima, 0, false, kBoth},
    {Kind::maxima, 1, false, kBoth},
    {Kind::form_rational, 0, true, kWrappedNumber},
    {Kind::form_rational, 1, true, kWrappedNumber},
    {Kind::form_rational, 0, false, kBoth},
    {Kind::form_rational, 1, false, kBoth},
    {Kind::form_float, 0, true, nullptr},
    {Kind::form_float, 1, true, nullptr},
    {Kind::form_float, 0, false, nullptr},
    {Kind::form_float, 1, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Generators, GeneratedValues, ::testing::ValuesIn(kValueCases), case_name);

} // namespace
