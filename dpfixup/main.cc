// dpfixup: makes generated fixed-form Fortran double precision, from
// standard input to standard output.
#include "filter_main.h"
#include "fixup.h"

namespace {

constexpr const char* kUsage =
    "Usage: dpfixup [OPTION]... [FILE]...\n"
    "  or:  dpfixup -i FILE...\n"
    "Turn fixed-form Fortran into double-precision fixed form, line by line.\n"
    "A token split by a trailing backslash is joined from the next line; every\n"
    "real constant gets a 'D' exponent ('D0' when it has none); double quotes\n"
    "are removed except on lines that begin with '#'; a line that begins with\n"
    "a letter is written behind a tab; and a line that follows a line longer\n"
    "than 72 characters is marked as a continuation line.\n";

} // namespace

int main(int argc, char** argv)
{
    filters::CoreStream<dpfixup::Fixup> stream;
    return filters::run({"dpfixup", kUsage}, argc, argv, stream);
}
