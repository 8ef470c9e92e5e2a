#include "dpfixup_driver.h"
#include "dpfixup_reads.h"
#include "every_string.h"
#include "fixup.h"
#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Every input up to a few characters long over the characters the rules
// look at, each on its own and in the places where the column and length
// rules reach it, through every path with every instruction set, fed whole
// and a byte at a time, against the stages one after the other. Small
// inputs hold most ways the rules meet: a digit run and its point,
// exponent and kind parameter, a split token and its margin, quotes, a
// directive, a carriage return.
namespace {

using dpfixup::Fixup;

// Each byte a rule tells apart, once.
constexpr std::string_view kAlphabet = "10.eD+*a_&\"#\\ \t\r\n";
// The longest input: kAlphabet.size() to this power inputs of that length.
constexpr std::size_t kMaxLen = 4;

// Where an input stands: alone; after a line of 72 characters and one of
// 73 (not over-long, and over-long), as read; behind five blanks, so that
// its first character is column 6; and as the look-ahead of a split line,
// past a margin of its own. Each is a test of its own, so that they run
// side by side.
struct Context {
    const char* name;
    std::string text;
};

void PrintTo(const Context& c, std::ostream* os) { *os << c.name; }

std::vector<Context> contexts()
{
    const std::string l72 = "      x = " + std::string(62, 'a');
    return {{"alone", ""},
            {"after_a_line_of_72", l72 + "\n"},
            {"after_a_line_of_73", l72 + "b\n"},
            {"at_column_6", "     "},
            {"as_a_look_ahead", "      y = 2.5\\\n     "}};
}

// The reads of `in`, an input behind a context of `context` bytes: all of
// it at once; and the context, then the input a byte at a time, so that a
// cut falls before and after each of the input's characters.
std::vector<std::vector<std::string_view>> feeds(std::string_view in, std::size_t context)
{
    std::vector<std::string_view> bytes = {in.substr(0, context)};
    for (std::size_t i = context; i < in.size(); ++i)
        bytes.push_back(in.substr(i, 1));
    return {{in}, std::move(bytes)};
}

class Exhaustive : public testing::TestWithParam<Context> {};

TEST_P(Exhaustive, EveryShortInputThroughEveryPathAndSet)
{
    dpfixup::detail::StagedLoop staged;
    std::vector<dpfixup_test::Writer> writers = dpfixup_test::every_writer();

    const std::vector<std::string> inputs = every_string(kAlphabet, kMaxLen);
    const std::string& context = GetParam().text;
    std::size_t checked = 0;
    for (const std::string& input : inputs) {
        const std::string in = context + input;
        const std::string want = dpfixup_test::feed_reads(staged, {in}).out;
        for (const std::vector<std::string_view>& reads : feeds(in, context.size())) {
            for (dpfixup_test::Writer& w : writers) {
                if (!dpfixup_test::worth_running(w, reads.size()))
                    continue;
                const std::string got = dpfixup_test::feed_reads(w.fixup, reads).out;
                ASSERT_EQ(got, want) << filters::simd::name(w.set) << ", " << dpfixup_test::name(w) << ", "
                                     << reads.size() << " reads, input " << testing::PrintToString(in);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, inputs.size());
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, Exhaustive, testing::ValuesIn(contexts()),
                         [](const auto& info) { return info.param.name; });

} // namespace
