// dpfixup: makes generated fixed-form Fortran double precision, from
// standard input to standard output.
#include "filter_main.h"
#include "fixup.h"

namespace {

constexpr const char* kUsage =
    "usage: dpfixup < input > output\n"
    "\n"
    "Turns generated fixed-form Fortran into double-precision fixed form, line\n"
    "by line, from standard input to standard output. A token split by a\n"
    "trailing backslash is joined from the next line; every real constant gets\n"
    "a 'D' exponent ('D0' when it has none); double quotes are removed except\n"
    "on lines that begin with '#'; a line that begins with a letter is written\n"
    "behind a tab; and a line that follows a line longer than 72 characters is\n"
    "marked as a continuation line.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    filters::CoreStream<dpfixup::Fixup> stream;
    return filters::run({"dpfixup", kUsage}, argc, argv, stream);
}
