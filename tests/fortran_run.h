// Compiling and running Fortran for the end-to-end tests and the compiler
// survey: scratch directories, the compilers and their options, and the
// check of printed values against exact ones.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fortran_run {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the whole text was written.
inline bool write_file(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

inline std::string quoted(const fs::path& path)
{
    std::string q = "'";
    return q.append(path.string()).append("'");
}

// Runs a shell command and returns its exit status (-1 if it did not exit).
inline int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have_command(const std::string& name)
{
    return shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

// A scratch directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "dpfixup-e2e-XXXXXX").string();
        if (::mkdtemp(templ.data()))
            path_ = templ;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// The checks that today's dpfixup fails are skipped, each with what it
// waits for, unless this variable is 1.
constexpr const char* kRunWaiting = "DPFIXUP_RUN_WAITING";

inline bool run_waiting_checks()
{
    const char* value = std::getenv(kRunWaiting);
    return value && std::string(value) == "1";
}

// What those checks wait for.
#define WAITS_FOR_WRAPPED_NUMBER \
    "a number that the generator wraps onto a continuation line read as one constant"
#define WAITS_FOR_DEFAULT_LENGTH \
    "dpfixup's output kept within the compilers' default line length of 72 columns"
constexpr const char* kWrappedNumber = WAITS_FOR_WRAPPED_NUMBER;
constexpr const char* kDefaultLength = WAITS_FOR_DEFAULT_LENGTH;
constexpr const char* kWrappedNumberAndDefaultLength =
    WAITS_FOR_WRAPPED_NUMBER ", and " WAITS_FOR_DEFAULT_LENGTH;

// The message of such a skip.
inline std::string waiting_message(const char* waits_for)
{
    return std::string("waits for ") + waits_for + " (" + kRunWaiting + "=1 runs it)";
}

// Runs dpfixup on a file; its exit status.
inline int run_dpfixup(const std::string& dpfixup, const fs::path& in, const fs::path& out)
{
    return shell(quoted(fs::path(dpfixup)) + " < " + quoted(in) + " > " + quoted(out));
}

// A Fortran compiler, with its options for fixed form and for fixed-form
// lines of any length. Without the second, both compilers read fixed form
// to column 72 and drop the rest of a line.
struct Compiler {
    const char* name;
    const char* program;
    const char* fixed_form;
    const char* any_length;
    // Whether a tab-form continuation line may have blanks before its tab
    // (flang reads it so only with the tab in column 1).
    bool blanks_before_tab_form;
};

// For GoogleTest's messages about a test's parameter.
inline void PrintTo(const Compiler& c, std::ostream* out) { *out << c.name; }

inline const std::vector<Compiler>& compilers()
{
    static const std::vector<Compiler> all = {
        {"gfortran", "gfortran", "-ffixed-form", "-ffixed-line-length-none", true},
        {"flang", "flang-new-19", "-ffixed-form", "-ffixed-line-length=none", false},
    };
    return all;
}

// How a source is compiled: with the preprocessor (for `#` lines), and
// with lines of any length or the compiler's default.
struct CompileOptions {
    bool cpp = true;
    bool any_length = true;
};

inline std::string compile_command(const Compiler& c, CompileOptions options)
{
    std::string command = std::string(c.program) + " " + c.fixed_form;
    if (options.any_length)
        command += std::string(" ") + c.any_length;
    if (options.cpp)
        command += " -cpp";
    return command;
}

// What compiling a source and running the program gave: the compiler's
// messages when it failed, else what the program printed.
struct Outcome {
    bool compiled = false;
    bool ran = false;
    std::string log;
    std::string output;
};

// Compiles `source` in `dir` (where the files it includes are) and runs the
// program.
inline Outcome compile_and_run(const fs::path& dir, const fs::path& source, const Compiler& c,
                           CompileOptions options)
{
    Outcome run;
    const fs::path program = dir / (source.stem().string() + "-" + c.name);
    const fs::path log = dir / "compile.log";
    const fs::path output = dir / "output";
    run.compiled = shell("cd " + quoted(dir) + " && " + compile_command(c, options) + " -o " +
                         quoted(program) + " " + quoted(source) + " > " + quoted(log) +
                         " 2>&1") == 0;
    run.log = read_file(log);
    if (!run.compiled)
        return run;
    run.ran = shell(quoted(program) + " > " + quoted(output) + " 2>&1") == 0;
    run.output = read_file(output);
    return run;
}

// The largest relative error that a value in double precision may have:
// far below single precision's 6e-8, far above the rounding of the
// statements the tests compile.
constexpr long double kMaxRelError = 1e-13L;

// Printed values against exact ones.
struct Check {
    std::size_t printed = 0;  // values printed, of those expected
    std::size_t right = 0;    // within kMaxRelError
    long double worst = 0;    // the largest relative error (inf for a missing value)
    std::string first_wrong;  // which value, what was printed and what is exact
    std::size_t first_wrong_index = 0;
};

inline long double relative_error(long double got, long double want)
{
    if (!std::isfinite(got))
        return INFINITY;
    return want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

// `names[k]` names `exact[k]` in the message.
inline Check compare(const std::string& printed, const std::vector<long double>& exact,
                     const std::vector<std::string>& names)
{
    Check check;
    std::istringstream words(printed);
    std::string word;
    for (std::size_t k = 0; k < exact.size(); ++k) {
        if (!(words >> word)) {
            check.worst = INFINITY;
            if (check.first_wrong.empty()) {
                check.first_wrong = names[k] + " was not printed";
                check.first_wrong_index = k;
            }
            break;
        }
        ++check.printed;
        const long double err = relative_error(std::strtold(word.c_str(), nullptr), exact[k]);
        check.worst = std::max(check.worst, err);
        if (err < kMaxRelError) {
            ++check.right;
        } else if (check.first_wrong.empty()) {
            std::ostringstream s;
            s.precision(20);
            s << names[k] << " = " << word << ", exact " << exact[k] << " (relative error "
              << err << ")";
            check.first_wrong = s.str();
            check.first_wrong_index = k;
        }
    }
    return check;
}

} // namespace fortran_run
