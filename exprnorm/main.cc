// exprnorm: rewrites expression text from standard input to standard output.
#include "filter_main.h"
#include "rewriter.h"

namespace {

// This text restates the rules of rules.h for the user, so a changed rule has to be changed here
// as well.
constexpr const char* kUsage =
    "Usage: exprnorm [OPTION]... [FILE]...\n"
    "  or:  exprnorm -i FILE...\n"
    "Rewrite expression text into plain notation, line by line: '[' and ']'\n"
    "become '(' and ')', a doubled '*' or '=' becomes single, double quotes and\n"
    "backslashes are removed (a backslash after '*' removes that '*' too), and\n"
    "blanks beside a '.' are removed. Lines that begin with '#' are copied\n"
    "unchanged.\n";

} // namespace

int main(int argc, char** argv)
{
    filters::CoreStream<exprnorm::Rewriter> stream;
    // The stream stays in main's frame for the whole run, and the result of filters::run becomes
    // the exit status.
    return filters::run({"exprnorm", kUsage}, argc, argv, stream);
}
