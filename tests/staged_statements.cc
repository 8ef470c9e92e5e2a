// dpfixup's staged reference, reading each statement whole with its
// continuation lines, as a filter from standard input to standard output:
// for the tests that put generated Fortran through it and compile the
// result, before the fast paths read statements so.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "outbuf.h"
#include "staged.h"

int main()
{
    std::ios::sync_with_stdio(false);
    const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    dpfixup::detail::StagedLoop loop(dpfixup::detail::Reading::statements);
    filters::OutBuf out;
    loop.feed(in, out);
    loop.finish(out);
    const std::string s = out.str();
    if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size() || std::fflush(stdout) != 0) {
        std::perror("staged_statements: standard output");
        return 1;
    }
    return 0;
}
