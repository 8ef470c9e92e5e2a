#include "dpfixup_driver.h"
#include "every_string.h"
#include "fixup.h"
#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Every input up to a few characters long over the characters the rules
// look at, each on its own and in the places where the column and length
// rules reach it, through every path with every instruction set, against
// the stages one after the other. Small inputs hold most ways the rules
// meet: a digit run and its point, exponent and kind parameter, a split
// token and its margin, quotes, a directive, a carriage return.
namespace {

using dpfixup::Fixup;

// Each byte a rule tells apart, once.
constexpr std::string_view kAlphabet = "10.eD+*a_&\"#\\ \t\r\n";
// The longest input: kAlphabet.size() to this power inputs of that length.
constexpr std::size_t kMaxLen = 4;

// Where an input stands: alone; after a line of 72 characters and one of
// 73 (not over-long, and over-long), as read; behind five blanks, so that
// its first character is column 6; and as the look-ahead of a split line,
// past a margin of its own.
std::vector<std::string> contexts()
{
    const std::string l72 = "      x = " + std::string(62, 'a');
    return {"", l72 + "\n", l72 + "b\n", "     ", "      y = 2.5\\\n     "};
}

// Runs `in` through `f`, reused: finish() leaves it ready for a new input.
std::string run(Fixup& f, std::string_view in)
{
    filters::OutBuf out;
    f.feed(in, out);
    f.finish(out);
    return out.str();
}

TEST(Exhaustive, EveryShortInputThroughEveryPathAndSet)
{
    Fixup staged(Fixup::Path::stages);
    std::vector<dpfixup_test::Writer> writers = dpfixup_test::every_writer();

    const std::vector<std::string> inputs = every_string(kAlphabet, kMaxLen);
    std::size_t checked = 0;
    for (const std::string& context : contexts()) {
        for (const std::string& input : inputs) {
            const std::string in = context + input;
            const std::string want = run(staged, in);
            for (dpfixup_test::Writer& w : writers) {
                const std::string got = run(w.fixup, in);
                ASSERT_EQ(got, want) << filters::simd::name(w.set) << ", path " << static_cast<int>(w.path)
                                     << ", input " << testing::PrintToString(in);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, inputs.size());
}

} // namespace
