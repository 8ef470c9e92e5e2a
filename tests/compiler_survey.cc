// What the compilers make of generated Fortran, with and without dpfixup:
// for each generator's files (tests/generators) and the bundled example,
// under each compiler, with fixed-form lines of any length and with the
// compiler's default line length, how many files compile, how many print
// every value right to 1e-13, and the worst relative error.
//
//   compiler_survey DPFIXUP GENERATORS_DIR EXAMPLE
//
// DPFIXUP is the dpfixup program to survey; the sources are also compiled
// as written, without it. A tool that is missing is reported and passed
// over. Prints one line per configuration.
#include "generated_files.h"

#include <cstdio>
#include <iostream>

namespace {

using namespace fortran_run;

struct Tally {
    int files = 0;
    int compiled = 0;
    int right = 0;
    long double worst = 0;
};

// Compiles one source (dpfixup's output or the source as written) and adds
// its verdict.
void survey_one(Tally& tally, const fs::path& dir, const fs::path& source, const Compiler& c,
                CompileOptions options, const std::vector<long double>& exact,
                const std::vector<std::string>& names)
{
    ++tally.files;
    const Outcome run = compile_and_run(dir, source, c, options);
    if (!run.compiled)
        return;
    ++tally.compiled;
    const Check check = compare(run.output, exact, names);
    tally.right += run.ran && check.right == exact.size();
    tally.worst = std::max(tally.worst, run.ran ? check.worst : INFINITY);
}

std::string worst(long double err)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2Le", err);
    return text;
}

void print(const std::string& what, const Compiler& c, CompileOptions options, bool fixed,
           const Tally& t)
{
    std::printf("%-14s %-9s %-8s %-11s compiled %2d/%-2d  right %2d/%-2d  worst %s\n",
                what.c_str(), c.name, options.any_length ? "any" : "default",
                fixed ? "dpfixup" : "as-written", t.compiled, t.files, t.right, t.files,
                t.compiled == 0 ? "-" : worst(t.worst).c_str());
    std::fflush(stdout);
}

// A source to survey: as written and through dpfixup, in its directory.
struct Source {
    fs::path dir;
    fs::path written;
    fs::path fixed;
    std::vector<long double> exact;
    std::vector<std::string> names;
};

void survey(const std::string& what, const std::vector<Source>& sources)
{
    for (const Compiler& c : compilers()) {
        if (!have_command(c.program)) {
            std::printf("%-14s %-9s not found\n", what.c_str(), c.name);
            continue;
        }
        for (const bool any_length : {true, false}) {
            const CompileOptions options{.cpp = true, .any_length = any_length};
            for (const bool fixed : {true, false}) {
                Tally t;
                for (const Source& s : sources)
                    survey_one(t, s.dir, fixed ? s.fixed : s.written, c, options, s.exact,
                               s.names);
                print(what, c, options, fixed, t);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: compiler_survey DPFIXUP GENERATORS_DIR EXAMPLE\n";
        return 2;
    }
    const std::string dpfixup = fs::absolute(argv[1]).string();
    const fs::path scripts = fs::absolute(argv[2]);
    const fs::path example = fs::absolute(argv[3]);
    TempDir dir;
    if (!dir.ok()) {
        std::cerr << "compiler_survey: cannot make a scratch directory\n";
        return 1;
    }
    std::printf("%-14s %-9s %-8s %-11s (line length: any = the option for lines of any "
                "length; default = none)\n", "files", "compiler", "lines", "source");
    for (const generated::Generator& g : generated::generators()) {
        if (!have_command(g.tool)) {
            std::printf("%-14s %s not found\n", g.name, g.tool);
            continue;
        }
        std::vector<Source> sources;
        generated::Wraps w;
        for (int size = 1; size <= generated::kSizes; ++size) {
            const generated::File file = generated::generate(g, size, dir.path(), scripts);
            if (!file.error.empty()) {
                std::cerr << file.error;
                return 1;
            }
            Source s{dir.path(), dir / (file.name + ".f"), dir / (file.name + "-fixed.f"),
                     file.exact, generated::value_names(file.exact.size())};
            if (!write_file(s.written, generated::program(file)) ||
                run_dpfixup(dpfixup, s.written, s.fixed) != 0) {
                std::cerr << "compiler_survey: dpfixup failed on " << s.written << "\n";
                return 1;
            }
            sources.push_back(s);
            w += generated::count_wraps(file.statements);
        }
        std::printf("%-14s %d files, %d continuation lines (at most %d in a statement); "
                    "wraps in a number %d: mantissa digits on %d, exponent letter on %d, "
                    "in the exponent %d, integer before ./ %d\n",
                    g.name, generated::kSizes, w.continuation_lines, w.longest_statement,
                    w.in_number, w.mantissa_carried, w.exponent_carried, w.in_exponent,
                    w.before_point);
        survey(g.name, sources);
    }

    // The example: its subroutine, then the program that calls it.
    Source s{dir.path(), dir / "example.f", dir / "example-fixed.f", generated::example_values(),
             generated::example_names()};
    if (!write_file(dir / "consts.h", generated::kExampleHeader) ||
        run_dpfixup(dpfixup, example, s.fixed) != 0 ||
        !write_file(s.fixed, read_file(s.fixed) + generated::kExampleMain) ||
        !write_file(s.written, read_file(example) + generated::kExampleMain)) {
        std::cerr << "compiler_survey: cannot prepare the example\n";
        return 1;
    }
    survey("example", {s});
    return 0;
}
