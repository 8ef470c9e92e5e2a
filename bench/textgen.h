#ifndef BENCH_TEXTGEN_H
#define BENCH_TEXTGEN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace benchtext {

// The kinds of input the filters are measured on.
enum class Kind {
    expr,     // expression text, one expression per line
    fortran,  // generated fixed-form Fortran, statements wrapped to 72..78
    longline, // expression text as one line, with a newline only at the end
    // Text as dense in what the filters rewrite as a generator's real
    // output:
    expr_dense,    // expression lines: continued products (" *\"), "#" lines,
                   // equations with quotes, powers and dot products
    fortran_dense, // statements of real constants, one line in five split
                   // inside a constant
};

// Parses "expr", "fortran", "longline", "expr-dense" or "fortran-dense";
// returns false for anything else.
bool parse_kind(std::string_view name, Kind& kind);

// A small deterministic generator (splitmix64). Its own arithmetic, not a
// library distribution, so the same seed gives the same bytes everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n), n < 2^32.
    std::uint32_t below(std::uint32_t n)
    {
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }
    // Uniform in [lo, hi].
    std::uint32_t between(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }
    bool percent(std::uint32_t p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

// Produces text of one kind piece by piece: a line of expression text, a
// wrapped Fortran statement, or a stretch of the single long line.
class Generator {
public:
    Generator(Kind kind, std::uint64_t seed) : kind_(kind), rng_(seed) {}

    // Appends the next piece to `out`.
    void next(std::string& out);
    // Appends what ends the text: the final newline of the long line.
    void finish(std::string& out);

private:
    void expr_line(std::string& out);
    void expr_body(std::string& out, std::size_t target);
    void hash_line(std::string& out);
    void operand(std::string& out, int depth);
    void name(std::string& out);
    void number(std::string& out);

    void fortran_statement(std::string& out);
    void fortran_assignment(std::string& stmt);
    void fortran_term(std::string& stmt);
    void fortran_constant(std::string& stmt);
    void fortran_variable(std::string& stmt);
    void fortran_digits(std::string& stmt, std::uint32_t lo, std::uint32_t hi, bool integer);
    void wrap(std::string_view indent, std::string_view stmt, std::string& out);

    void dense_expr_line(std::string& out);
    void dense_expr_body(std::string& out, std::size_t target, bool quoted);
    void dense_factor(std::string& out, bool quoted, int depth);

    void dense_fortran_statement(std::string& out);
    void dense_fortran_constant(std::string& stmt);
    void wrap_split(std::string_view stmt, std::string& out);

    // Where a constant of the statement being built starts and ends.
    struct Span {
        std::size_t begin;
        std::size_t end;
    };

    Kind kind_;
    Rng rng_;
    std::string stmt_;            // the statement being built, reused
    std::vector<Span> constants_; // the constants of stmt_, in order
};

// Generates at least `bytes` bytes of text (whole pieces, then the end).
std::string generate(Kind kind, std::uint64_t seed, std::size_t bytes);

} // namespace benchtext

#endif
