// Fortran written by real generators (Maxima's fortran() and FORM's Fortran
// writer, with the scripts in tests/generators/), each statement's exact
// value from the generator's own exact arithmetic, and the program that
// prints the values; the bundled example with values computed here.
#pragma once

#include "fortran_run.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace generated {

namespace fs = std::filesystem;
using fortran_run::quoted;
using fortran_run::read_file;
using fortran_run::shell;

// Statements that set f1, f2, ... from x, y and z, and the exact values.
struct File {
    std::string name;
    std::string statements;
    std::vector<long double> exact;
    std::string error; // why the generator gave nothing
};

// The point every generated statement is evaluated at, exact in binary:
// 3/4, 5/8 and 5/4, as the generator scripts substitute them.
constexpr const char* kPoint = "      x = 0.75d0\n"
                               "      y = 0.625d0\n"
                               "      z = 1.25d0\n";

// The files each generator writes: its scripts pick them by size, from a
// few short statements to statements of hundreds of lines.
constexpr int kSizes = 4;

enum class Kind { maxima, form_rational, form_float };

struct Generator {
    Kind kind;
    const char* name;
    const char* tool; // the command that must be on PATH
};

inline const std::vector<Generator>& generators()
{
    static const std::vector<Generator> all = {
        {Kind::maxima, "maxima", "maxima"},
        {Kind::form_rational, "form_rational", "form"},
        {Kind::form_float, "form_float", "form"},
    };
    return all;
}

// The generator's exact values: each ended by `;`, as an exact fraction
// (FORM; long numbers continued after a backslash) or as a big float with
// a `b` exponent (Maxima).
inline std::vector<long double> parse_values(const std::string& text)
{
    std::vector<long double> values;
    std::string item;
    for (char c : text) {
        if (c == ';') {
            std::replace(item.begin(), item.end(), 'b', 'e');
            const std::size_t slash = item.find('/');
            if (slash == std::string::npos)
                values.push_back(std::strtold(item.c_str(), nullptr));
            else
                values.push_back(std::strtold(item.substr(0, slash).c_str(), nullptr) /
                                 std::strtold(item.substr(slash + 1).c_str(), nullptr));
            item.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c)) && c != '\\') {
            item += c;
        }
    }
    return values;
}

// Runs the generator for one size in `dir`; `scripts` is tests/generators.
inline File generate(const Generator& g, int size, const fs::path& dir, const fs::path& scripts)
{
    File file;
    file.name = std::string(g.name) + "_" + std::to_string(size);
    const fs::path statements = dir / (file.name + ".stmts");
    const fs::path values = dir / (file.name + ".values");
    const fs::path log = dir / (file.name + ".log");
    std::string command = "cd " + quoted(dir) + " && ";
    if (g.kind == Kind::maxima) {
        command += "maxima --very-quiet --batch-string='size:" + std::to_string(size) +
                   "$ statement_file:\"" + statements.string() + "\"$ value_file:\"" +
                   values.string() + "\"$ batchload(\"" + (scripts / "maxima.mac").string() +
                   "\")$' > " + quoted(log) + " 2>&1";
    } else {
        command += "form -q -D SIZE=" + std::to_string(size) +
                   (g.kind == Kind::form_float ? " -D FLOAT=1" : "") + " -D VALUES=" +
                   quoted(values) + " " + quoted(scripts / "form.frm") + " < /dev/null > " +
                   quoted(statements) + " 2> " + quoted(log);
    }
    const int status = shell(command);
    file.statements = read_file(statements);
    file.exact = parse_values(read_file(values));
    if (status != 0 || file.exact.empty() || file.statements.empty())
        file.error = g.name + std::string(" wrote nothing for size ") + std::to_string(size) +
                     ":\n" + read_file(log);
    return file;
}

// The names f1, f2, ... of a file's values.
inline std::vector<std::string> value_names(std::size_t count)
{
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= count; ++k)
        names.push_back(std::string("f").append(std::to_string(k)));
    return names;
}

// The program around a file's statements: sets x, y and z, runs the
// statements and prints every value.
inline std::string program(const File& file)
{
    const std::vector<std::string> names = value_names(file.exact.size());
    std::string source = "      program gencheck\n"
                         "      implicit none\n"
                         "      double precision x, y, z\n";
    for (const std::string& n : names)
        source += "      double precision " + n + "\n";
    source += kPoint + file.statements;
    if (!source.ends_with('\n'))
        source += '\n';
    for (const std::string& n : names)
        source += "      write(*,'(ES25.17)') " + n + "\n";
    return source + "      end\n";
}

// ---- how the generator wrapped its statements ---------------------------

// Counts of the places where a statement line ends and its continuation
// line goes on, by what the break falls inside.
struct Wraps {
    int continuation_lines = 0;
    int longest_statement = 0; // most continuation lines of one statement
    int in_number = 0;         // a constant goes on: "1.13" / "83557E-4"
    int mantissa_carried = 0;  // of them, digits of the mantissa go on
    int exponent_carried = 0;  // the exponent letter starts the next line
    int in_exponent = 0;       // inside the exponent: "E+" / "12", "E" / "-3"
    int before_point = 0;      // an integer and then "./" on the next line

    Wraps& operator+=(const Wraps& w)
    {
        continuation_lines += w.continuation_lines;
        longest_statement = std::max(longest_statement, w.longest_statement);
        in_number += w.in_number;
        mantissa_carried += w.mantissa_carried;
        exponent_carried += w.exponent_carried;
        in_exponent += w.in_exponent;
        before_point += w.before_point;
        return *this;
    }
};

inline bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
inline bool is_name_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The constant, or the beginning of one, that ends `text`: digits, points,
// an exponent letter and its sign, not part of a name.
inline std::string_view trailing_constant(std::string_view text)
{
    std::size_t b = text.size();
    auto in_constant = [&](std::size_t i) {
        const char c = text[i];
        if (is_digit(c) || c == '.')
            return true;
        // An exponent letter after a digit or point, a sign after one.
        if ((c == 'E' || c == 'D') && i > 0 && (is_digit(text[i - 1]) || text[i - 1] == '.'))
            return true;
        return (c == '+' || c == '-') && i > 1 && (text[i - 1] == 'E' || text[i - 1] == 'D') &&
               (is_digit(text[i - 2]) || text[i - 2] == '.');
    };
    while (b > 0 && in_constant(b - 1))
        --b;
    // A sign or letter first is an operator or a name.
    while (b < text.size() && !is_digit(text[b]) && text[b] != '.')
        ++b;
    if (b > 0 && is_name_char(text[b - 1]))
        return {};
    return text.substr(b);
}

// A continuation line as the generators write it: blanks in columns 1 to 5
// and a mark in column 6 other than a blank or 0.
inline bool is_continuation(std::string_view line)
{
    return line.size() > 6 && line.substr(0, 5) == "     " && line[5] != ' ' && line[5] != '0';
}

inline Wraps count_wraps(const std::string& statements)
{
    Wraps w;
    std::string_view prev; // the last statement line's text
    int run = 0;
    std::size_t at = 0;
    while (at < statements.size()) {
        std::size_t end = statements.find('\n', at);
        if (end == std::string::npos)
            end = statements.size();
        std::string_view line(statements.data() + at, end - at);
        at = end + 1;
        if (line.find_first_not_of(' ') == std::string_view::npos)
            continue;
        if (!is_continuation(line)) {
            prev = line;
            run = 0;
            continue;
        }
        ++w.continuation_lines;
        w.longest_statement = std::max(w.longest_statement, ++run);
        std::string_view next = line.substr(6);
        next.remove_prefix(std::min(next.find_first_not_of(' '), next.size()));
        while (!prev.empty() && prev.back() == ' ')
            prev.remove_suffix(1);
        const std::string_view head = trailing_constant(prev);
        if (!head.empty() && !next.empty()) {
            const char c = next[0];
            const bool head_exponent = head.find_first_of("ED") != std::string_view::npos;
            if (head_exponent && (is_digit(c) || c == '+' || c == '-')) {
                ++w.in_number;
                ++w.in_exponent;
            } else if (!head_exponent && is_digit(c)) {
                ++w.in_number;
                ++w.mantissa_carried;
            } else if (!head_exponent && (c == 'E' || c == 'D') && next.size() > 1 &&
                       (is_digit(next[1]) || next[1] == '+' || next[1] == '-')) {
                ++w.in_number;
                ++w.exponent_carried;
            } else if (head.find('.') == std::string_view::npos && next.starts_with("./")) {
                ++w.in_number;
                ++w.before_point;
            }
        }
        prev = line;
    }
    return w;
}

// ---- the bundled example ----------------------------------------------------

// The program that calls the example's subroutine at a point exact in
// binary and prints its four values; the header the example includes.
constexpr const char* kExampleMain = "      program excheck\n"
                                     "      double precision c(4)\n"
                                     "      call coef(0.75d0, 0.625d0, c)\n"
                                     "      write(*,'(ES25.17)') c\n"
                                     "      end\n";
constexpr const char* kExampleHeader = "! constants of the example: none are needed\n";

// The example's four values at that point, in long double from its
// statements as written.
inline std::vector<long double> example_values()
{
    const long double x = 0.75L;
    const long double y = 0.625L;
    const long double t1 = 1.0L / 3.0L * x * x;
    const long double t2 = 0.25L * y + 2.5e-3L * x * y - 7e2L;
    const long double t3 = 0.5L * t1 + 1e10L * t2;
    const long double t4 = x * 2.5L * y;
    const long double c1 = t1 + 0.1L * t2 - 1.5e1L * x * y * t1 + 3.0L * y * y -
                           4.5L * t1 * t2 + 2.25L * x * y * t3 - 0.125L * t1 * t1;
    const long double c2 = 12.5L * t1 * t2 * x + 1.25e-3L * y * y * y - 0.5L * x * y * t1 +
                           6.75L * t2 * t2 - 1.123L * x * t1 + 2.0L * t3 / (1.0L + x * x) -
                           3.75L * t1 * t2 * t3 + 0.0625L * x * x * x * x - 9.5L * y * y * y +
                           1.0L / 7.0L;
    const long double c3 = 0.375L * t1 * t2 - 1.0e-2L * x * y * t3 + 4.5L * t2 * t3 -
                           0.25L * x * x * y * y + 2.5e-3L;
    const long double c4 = t1 * t2 * t3 + 0.25L * x * y - 1.75L * x * x + 2.5L * y * y -
                           0.75L * t1 * t3 + 4.0L * x * t2 + t4 * 0.5L;
    return {c1, c2, c3, c4};
}

inline std::vector<std::string> example_names() { return {"c(1)", "c(2)", "c(3)", "c(4)"}; }

} // namespace generated
