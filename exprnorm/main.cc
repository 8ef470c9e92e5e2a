// exprnorm: rewrites expression text from standard input to standard output.
#include "filter_main.h"
#include "rewriter.h"

namespace {

constexpr const char* kUsage =
    "usage: exprnorm < input > output\n"
    "\n"
    "Rewrites expression text into plain notation, line by line, from standard\n"
    "input to standard output: '[' and ']' become '(' and ')', a doubled '*' or\n"
    "'=' becomes single, double quotes and backslashes are removed (a backslash\n"
    "after '*' removes that '*' too), and blanks beside a '.' are removed.\n"
    "Lines that begin with '#' are copied unchanged.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    filters::CoreStream<exprnorm::Rewriter> stream;
    return filters::run({"exprnorm", kUsage}, argc, argv, stream);
}
