// dpfixup's staged reference, reading each statement whole with its
// continuation lines and folding lines into 72 columns (or into N with
// --width=N, every statement line; --width=0 does not fold), as a filter
// from standard input to standard output: for the tests that put
// generated Fortran through these rules and compile the result, before the
// fast paths follow them. A line the fold could not keep within the width
// is reported on standard error, and the exit status is then 1.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "outbuf.h"
#include "rules.h"
#include "staged.h"

int main(int argc, char** argv)
{
    constexpr std::string_view kWidth = "--width=";
    dpfixup::Folding folding{dpfixup::rules::kFixedFormWidth, false};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::size_t width = 0;
        if (!arg.starts_with(kWidth) ||
            std::from_chars(arg.data() + kWidth.size(), arg.data() + arg.size(), width).ptr != arg.data() + arg.size()) {
            std::fprintf(stderr, "usage: staged_statements [--width=N]\n");
            return 2;
        }
        folding = {width, true};
    }
    std::ios::sync_with_stdio(false);
    const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    dpfixup::detail::StagedLoop loop(dpfixup::detail::Reading::statements, folding);
    filters::OutBuf out;
    loop.feed(in, out);
    loop.finish(out);
    const std::string s = out.str();
    if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size() || std::fflush(stdout) != 0) {
        std::perror("staged_statements: standard output");
        return 1;
    }
    for (const std::size_t line : loop.unfolded())
        std::fprintf(stderr, "staged_statements: line %zu: does not fit in %zu columns\n", line, folding.width);
    return loop.unfolded().empty() ? 0 : 1;
}
