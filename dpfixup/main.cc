// dpfixup: makes generated fixed-form Fortran double precision, from
// standard input to standard output.
#include "filter_main.h"
#include "fixup.h"

namespace {

// The lengths and characters named here are typed in, not taken from rules.h, so a change to a
// rule there needs one here too. By these rules "1.5" becomes "1.5D0" and "2.5e-3" becomes
// "2.5D-3", and a line of exactly 72 characters leaves the next one unmarked.
constexpr const char* kUsage =
    "Usage: dpfixup [OPTION]... [FILE]...\n"
    "  or:  dpfixup -i FILE...\n"
    "Turn fixed-form Fortran into double-precision fixed form, line by line.\n"
    "A token split by a trailing backslash is joined from the next line; every\n"
    "real constant gets a 'D' exponent ('D0' when it has none), except one with\n"
    "a kind parameter ('1.5_8', '2.5e-3_dp'), which stays as it is; double\n"
    "quotes are removed except on lines that begin with '#'; a line that begins\n"
    "with a name character (a letter, '_', or another character from 'A' up) is\n"
    "written behind a tab; and a line that follows a line of more than 72\n"
    "characters as it was read, before any of these changes, is marked as a\n"
    "continuation line, unless it already is one (five blanks and a mark other\n"
    "than '0' in column 6, or a tab and a digit 1-9).\n";

} // namespace

int main(int argc, char** argv)
{
    filters::CoreStream<dpfixup::Fixup> stream;
    // What run() returns becomes the exit status of the process.
    return filters::run({"dpfixup", kUsage}, argc, argv, stream);
}
