// exprnorm: rewrites expression text from standard input to standard output.
#include "filter_main.h"
#include "rewriter.h"

namespace {

constexpr const char* kUsage =
    "Usage: exprnorm [OPTION]... [FILE]...\n"
    "Rewrite expression text into plain notation, line by line: '[' and ']'\n"
    "become '(' and ')', a doubled '*' or '=' becomes single, double quotes and\n"
    "backslashes are removed (a backslash after '*' removes that '*' too), and\n"
    "blanks beside a '.' are removed. Lines that begin with '#' are copied\n"
    "unchanged.\n"
    "\n"
    "The FILEs are read in order as one text; with no FILE, or where FILE is -,\n"
    "standard input is read.\n"
    "\n"
    "  -o, --output=FILE  write to FILE, replacing it only once the run has\n"
    "                     succeeded (FILE may be one of the inputs)\n"
    "      --help         show this text and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 if a file could not be read or written,\n"
    "2 for a wrong command line.\n";

} // namespace

int main(int argc, char** argv)
{
    filters::CoreStream<exprnorm::Rewriter> stream;
    return filters::run({"exprnorm", kUsage}, argc, argv, stream);
}
