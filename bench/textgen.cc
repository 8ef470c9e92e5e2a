#include "textgen.h"

#include <algorithm>
#include <array>

namespace benchtext {

namespace {

// Expression text: the shape of one line.
constexpr std::uint32_t kShortLineMin = 20;
constexpr std::uint32_t kShortLineMax = 200;
constexpr std::uint32_t kLongLineMin = 500;
constexpr std::uint32_t kLongLineMax = 8000;
constexpr std::uint32_t kLongLinePercent = 2;
constexpr std::uint32_t kHashLinePercent = 3;
constexpr std::uint32_t kEquationPercent = 10;
constexpr std::uint32_t kBackslashPercent = 12;     // line ends "\"
constexpr std::uint32_t kStarBackslashPercent = 4;  // line ends "*\"
constexpr int kMaxDepth = 2;
// A stretch of the single long line is about this long.
constexpr std::uint32_t kStretchMin = 200;
constexpr std::uint32_t kStretchMax = 2000;

// Fortran: statement sizes and the fixed-form layout.
constexpr std::uint32_t kWrapMin = 72;
constexpr std::uint32_t kWrapMax = 78;
constexpr std::string_view kIndent = "      "; // columns 1-6 of a statement
constexpr std::uint32_t kShortStatementPercent = 30;
constexpr std::uint32_t kShortTermsMax = 5;
constexpr std::uint32_t kLongTermsMin = 10;
constexpr std::uint32_t kLongTermsMax = 60;

constexpr std::array<std::string_view, 16> kNames = {
    "x", "y", "z", "a1", "b2", "mu", "nu", "k12", "theta", "s", "t", "m2", "p3", "eps", "q", "g"};
constexpr std::array<std::string_view, 8> kFunctions = {
    "f", "Sin", "Cos", "Log", "Sqrt", "Gamma", "PolyLog", "Zeta"};
constexpr std::array<std::string_view, 6> kQuoted = {
    "\"alpha\"", "\"beta\"", "\"m_e\"", "\"Nc\"", "\"delta\"", "\"CF\""};
constexpr std::array<std::string_view, 6> kVectors = {"p1", "p2", "k", "q1", "l", "n"};
constexpr std::array<std::string_view, 5> kExprOps = {" + ", " - ", "*", "*", "/"};
constexpr std::array<std::string_view, 4> kHashHeads = {
    "# term ", "#define ", "#if defined ", "# generated from "};

// Edit-dense expression text: a line's kind is drawn out of 20, so that of
// every 20 lines about 1 is a "#" line, 2 are equations with quotes and 4
// are products continued with " *\".
constexpr std::uint32_t kDenseKinds = 20;
constexpr std::uint32_t kDenseHashLines = 1;
constexpr std::uint32_t kDenseEquationLines = 2;
constexpr std::uint32_t kDenseStarLines = 4;
constexpr std::uint32_t kDenseLineMin = 30; // bytes of terms, the last one finished
constexpr std::uint32_t kDenseLineMax = 90;
constexpr std::uint32_t kDenseFactorsMax = 4; // factors of a term
constexpr std::array<std::string_view, 8> kExponents = {"b", "n", "a", "k", "2", "eps", "m", "3"};
constexpr std::array<std::string_view, 2> kTermOps = {" + ", " - "};

// Edit-dense Fortran: sums of 6 to 40 terms, a constant or a constant
// times a variable. A break between two lines of a statement falls inside
// a constant with kSplitPercent chance, which makes about one line in five
// a split one.
constexpr std::uint32_t kDenseTermsMin = 6;
constexpr std::uint32_t kDenseTermsMax = 40;
constexpr std::uint32_t kSplitPercent = 28;
constexpr std::string_view kMarking = "     &"; // columns 1-6 of a continuation line

constexpr std::array<std::string_view, 12> kFortranNames = {
    "x1", "x2", "y", "z12", "coef", "s", "t3", "w", "amp", "r", "u", "v"};
constexpr std::array<std::string_view, 4> kFortranFunctions = {"sqrt", "dble", "exp", "log"};
constexpr std::array<std::string_view, 6> kFortranOps = {"+", "-", " + ", " - ", "*", "/"};
constexpr std::array<std::string_view, 5> kHashFortran = {
    "#include \"consts.h\"", "#define NTERM 12", "#ifdef WITH_MASS", "#endif",
    "#define SCALE 1.5"};

template <std::size_t N>
std::string_view pick(Rng& rng, const std::array<std::string_view, N>& set)
{
    return set[rng.below(static_cast<std::uint32_t>(N))];
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_token_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '.';
}

bool is_exponent_letter(char c)
{
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

// True when a break between text[p-1] and text[p] falls inside one number
// or name, so the generator marks it with a backslash. A sign right after
// an exponent letter belongs to the number.
bool inside_token(std::string_view text, std::size_t p)
{
    const char before = text[p - 1];
    const char after = text[p];
    if (is_token_char(before) && is_token_char(after))
        return true;
    const bool sign_after = after == '+' || after == '-';
    if (sign_after && is_exponent_letter(before) && p >= 2 &&
        (is_digit(text[p - 2]) || text[p - 2] == '.'))
        return true;
    const bool sign_before = before == '+' || before == '-';
    return sign_before && is_digit(after) && p >= 2 && is_exponent_letter(text[p - 2]);
}

} // namespace

bool parse_kind(std::string_view name, Kind& kind)
{
    if (name == "expr")
        kind = Kind::expr;
    else if (name == "fortran")
        kind = Kind::fortran;
    else if (name == "longline")
        kind = Kind::longline;
    else if (name == "expr-dense")
        kind = Kind::expr_dense;
    else if (name == "fortran-dense")
        kind = Kind::fortran_dense;
    else
        return false;
    return true;
}

void Generator::next(std::string& out)
{
    switch (kind_) {
    case Kind::expr:
        expr_line(out);
        break;
    case Kind::fortran:
        fortran_statement(out);
        break;
    case Kind::longline:
        expr_body(out, rng_.between(kStretchMin, kStretchMax));
        out += pick(rng_, kExprOps);
        break;
    case Kind::expr_dense:
        dense_expr_line(out);
        break;
    case Kind::fortran_dense:
        dense_fortran_statement(out);
        break;
    }
}

void Generator::finish(std::string& out)
{
    if (kind_ == Kind::longline) {
        name(out);
        out += '\n';
    }
}

// ---- expression text ----

void Generator::expr_line(std::string& out)
{
    if (rng_.percent(kHashLinePercent)) {
        hash_line(out);
        return;
    }
    const std::size_t target = rng_.percent(kLongLinePercent)
                                   ? rng_.between(kLongLineMin, kLongLineMax)
                                   : rng_.between(kShortLineMin, kShortLineMax);
    const std::size_t start = out.size();
    if (rng_.percent(kEquationPercent)) {
        name(out);
        out += " == ";
    }
    expr_body(out, target - (out.size() - start));
    const std::uint32_t end = rng_.below(100);
    if (end < kBackslashPercent)
        out += '\\';
    else if (end < kBackslashPercent + kStarBackslashPercent)
        out += "*\\";
    out += '\n';
}

// Operands joined by operators until about `target` bytes are appended.
void Generator::expr_body(std::string& out, std::size_t target)
{
    const std::size_t start = out.size();
    operand(out, 0);
    while (out.size() - start < target) {
        out += pick(rng_, kExprOps);
        operand(out, 0);
    }
}

// A comment or directive line, which exprnorm copies unchanged; it holds
// the characters the rules would otherwise rewrite.
void Generator::hash_line(std::string& out)
{
    out += pick(rng_, kHashHeads);
    const std::size_t start = out.size();
    const std::size_t target = rng_.between(kShortLineMin, kShortLineMax / 2);
    while (out.size() - start < target) {
        operand(out, 0);
        out += pick(rng_, kExprOps);
    }
    out += '\n';
}

void Generator::operand(std::string& out, int depth)
{
    const std::uint32_t r = rng_.below(100);
    const bool nested = depth < kMaxDepth;
    if (r < 30) {
        name(out);
    } else if (r < 48) {
        number(out);
    } else if (r < 62 && nested) { // f[x] or f[x, y]
        out += pick(rng_, kFunctions);
        out += '[';
        operand(out, depth + 1);
        if (rng_.percent(40)) {
            out += ", ";
            operand(out, depth + 1);
        }
        out += ']';
    } else if (r < 74) { // x**2, or x**-1 now and then
        name(out);
        out += "**";
        if (rng_.percent(15))
            out += '-';
        out += static_cast<char>('2' + rng_.below(4));
    } else if (r < 82) {
        out += pick(rng_, kQuoted);
    } else if (r < 92) { // dot products, mostly written "p1 . p2"
        out += pick(rng_, kVectors);
        out += rng_.percent(80) ? " . " : ".";
        out += pick(rng_, kVectors);
    } else if (nested) {
        out += '(';
        operand(out, depth + 1);
        out += pick(rng_, kExprOps);
        operand(out, depth + 1);
        out += ')';
    } else {
        name(out);
    }
}

void Generator::name(std::string& out)
{
    out += pick(rng_, kNames);
}

void Generator::number(std::string& out)
{
    const std::uint32_t r = rng_.below(4);
    out += static_cast<char>('1' + rng_.below(9));
    if (r == 0) {
        out += '/';
        out += static_cast<char>('2' + rng_.below(8));
    } else if (r == 1) {
        out += '.';
        out += static_cast<char>('0' + rng_.below(10));
    }
}

// ---- fixed-form Fortran ----

void Generator::fortran_statement(std::string& out)
{
    const std::uint32_t r = rng_.below(100);
    if (r < 3) {
        out += pick(rng_, kHashFortran);
        out += '\n';
        return;
    }
    if (r < 5) {
        out += '\n';
        return;
    }
    stmt_.clear();
    if (r < 9) { // output with quoted text, which dpfixup unquotes
        stmt_ += "write(*,*) \"";
        stmt_ += pick(rng_, kFortranNames);
        stmt_ += " = \", ";
        stmt_ += pick(rng_, kFortranNames);
        wrap(kIndent, stmt_, out);
        return;
    }
    if (r < 12) { // a comparison with operator points
        stmt_ += "if (";
        stmt_ += pick(rng_, kFortranNames);
        stmt_ += rng_.percent(50) ? ".lt." : " .gt. ";
        fortran_constant(stmt_);
        stmt_ += ") ";
        fortran_assignment(stmt_);
        wrap(kIndent, stmt_, out);
        return;
    }
    fortran_assignment(stmt_);
    // Most statements start in column 7; some start in column 1 with a
    // letter (dpfixup writes a tab before them), some carry a label.
    if (r < 19)
        wrap("", stmt_, out);
    else if (r < 22)
        wrap("  100 ", stmt_, out);
    else
        wrap(kIndent, stmt_, out);
}

void Generator::fortran_assignment(std::string& stmt)
{
    stmt += pick(rng_, kFortranNames);
    stmt += " = ";
    const std::uint32_t terms = rng_.percent(kShortStatementPercent)
                                    ? rng_.between(1, kShortTermsMax)
                                    : rng_.between(kLongTermsMin, kLongTermsMax);
    fortran_term(stmt);
    for (std::uint32_t i = 1; i < terms; ++i) {
        stmt += pick(rng_, kFortranOps);
        fortran_term(stmt);
    }
}

// A product such as 2.5e-3*x1**2*sqrt(y) or (1./3.)*coef.
void Generator::fortran_term(std::string& stmt)
{
    const std::uint32_t r = rng_.below(100);
    if (r < 15) {
        stmt += '(';
        fortran_constant(stmt);
        stmt += pick(rng_, kFortranOps);
        fortran_constant(stmt);
        stmt += ')';
    } else {
        fortran_constant(stmt);
    }
    const std::uint32_t factors = rng_.below(3);
    for (std::uint32_t i = 0; i < factors; ++i) {
        stmt += '*';
        fortran_variable(stmt);
    }
}

void Generator::fortran_variable(std::string& stmt)
{
    const std::uint32_t r = rng_.below(100);
    if (r < 15) {
        stmt += pick(rng_, kFortranFunctions);
        stmt += '(';
        stmt += pick(rng_, kFortranNames);
        stmt += ')';
    } else if (r < 30) {
        stmt += pick(rng_, kFortranNames);
        stmt += "(i,j)";
    } else {
        stmt += pick(rng_, kFortranNames);
        if (rng_.percent(20)) {
            stmt += "**";
            stmt += static_cast<char>('2' + rng_.below(3));
        }
    }
}

// Real constants in the forms a generator writes: 1.5, 2.5e-3, .25, 7.d2,
// 1./3., 3.0d0, 1.E+5, and now and then an integer.
void Generator::fortran_constant(std::string& stmt)
{
    const std::uint32_t r = rng_.below(100);
    if (r < 30) {
        fortran_digits(stmt, 1, 3, true);
        stmt += '.';
        fortran_digits(stmt, 1, 12, false);
    } else if (r < 45) {
        fortran_digits(stmt, 1, 2, true);
        stmt += '.';
        fortran_digits(stmt, 1, 6, false);
        stmt += rng_.percent(50) ? "e-" : "E+";
        fortran_digits(stmt, 1, 2, false);
    } else if (r < 55) {
        stmt += '.';
        fortran_digits(stmt, 1, 4, false);
    } else if (r < 65) {
        fortran_digits(stmt, 1, 1, true);
        stmt += ".d";
        fortran_digits(stmt, 1, 1, false);
    } else if (r < 78) {
        fortran_digits(stmt, 1, 1, true);
        stmt += "./";
        fortran_digits(stmt, 1, 2, true);
        stmt += '.';
    } else if (r < 88) {
        fortran_digits(stmt, 1, 2, true);
        stmt += ".0d0";
    } else {
        fortran_digits(stmt, 1, 3, true);
    }
}

// Appends lo..hi random digits; an integer part of more than one digit
// does not start with 0.
void Generator::fortran_digits(std::string& stmt, std::uint32_t lo, std::uint32_t hi,
                               bool integer)
{
    const std::uint32_t n = rng_.between(lo, hi);
    for (std::uint32_t i = 0; i < n; ++i) {
        const bool lead = integer && i == 0 && n > 1;
        stmt += static_cast<char>(lead ? '1' + rng_.below(9) : '0' + rng_.below(10));
    }
}

// Writes `stmt` behind `indent` as lines of 72..78 columns; each further
// line starts with six blank columns. A break that falls inside a number or
// name ends its line with a backslash, so dpfixup can join the token again.
void Generator::wrap(std::string_view indent, std::string_view stmt, std::string& out)
{
    const std::size_t width = rng_.between(kWrapMin, kWrapMax);
    std::size_t room = width - indent.size();
    out += indent;
    std::size_t p = 0;
    while (stmt.size() - p > room) {
        std::size_t take = room;
        if (inside_token(stmt, p + take))
            --take; // leave a column for the backslash
        out += stmt.substr(p, take);
        p += take;
        if (inside_token(stmt, p))
            out += '\\';
        out += '\n';
        out += kIndent;
        room = width - kIndent.size();
    }
    out += stmt.substr(p);
    out += '\n';
}

// ---- edit-dense expression text ----

// A line of a generated sum of products, such as
//   a**b*p1 . p2*Sin[k . q1] - 3*x**n*Zeta[l . n, m2]
// which one line in five ends with " *\" to continue the product on the
// next line; an equation f["mu"] == ... with quoted symbols; or a "#" line
// holding the same text, which exprnorm copies unchanged.
void Generator::dense_expr_line(std::string& out)
{
    const std::uint32_t r = rng_.below(kDenseKinds);
    const std::size_t target = rng_.between(kDenseLineMin, kDenseLineMax);
    if (r < kDenseHashLines) {
        out += pick(rng_, kHashHeads);
        dense_expr_body(out, target, true);
    } else if (r < kDenseHashLines + kDenseEquationLines) {
        out += pick(rng_, kFunctions);
        out += '[';
        out += pick(rng_, kQuoted);
        out += "] == ";
        dense_expr_body(out, target, true);
    } else {
        dense_expr_body(out, target, false);
        if (r < kDenseHashLines + kDenseEquationLines + kDenseStarLines)
            out += " *\\";
    }
    out += '\n';
}

// Terms joined by " + " and " - " until about `target` bytes are appended;
// each term an optional small coefficient and a product of factors.
void Generator::dense_expr_body(std::string& out, std::size_t target, bool quoted)
{
    const std::size_t start = out.size();
    for (bool first = true; out.size() - start < target; first = false) {
        if (!first)
            out += pick(rng_, kTermOps);
        if (rng_.percent(30)) {
            number(out);
            out += '*';
        }
        const std::uint32_t factors = rng_.between(1, kDenseFactorsMax);
        for (std::uint32_t i = 0; i < factors; ++i) {
            if (i > 0)
                out += '*';
            dense_factor(out, quoted, 0);
        }
    }
}

// A power a**b, a dot product p1 . p2, a function of those, or a symbol,
// quoted now and then in a line that has quotes.
void Generator::dense_factor(std::string& out, bool quoted, int depth)
{
    const std::uint32_t r = rng_.below(100);
    if (r < 35) {
        name(out);
        out += "**";
        out += pick(rng_, kExponents);
    } else if (r < 65) {
        out += pick(rng_, kVectors);
        out += rng_.percent(90) ? " . " : ".";
        out += pick(rng_, kVectors);
    } else if (r < 85 && depth == 0) {
        out += pick(rng_, kFunctions);
        out += '[';
        dense_factor(out, quoted, depth + 1);
        if (rng_.percent(40)) {
            out += ", ";
            dense_factor(out, quoted, depth + 1);
        }
        out += ']';
    } else if (quoted && rng_.percent(60)) {
        out += pick(rng_, kQuoted);
    } else {
        name(out);
    }
}

// ---- edit-dense Fortran ----

// An assignment whose right side is a long sum of constants times
// variables, such as x1 = 1.*y + 2.5*z - 1.5e-3*w**2 + ...; now and then a
// "#" line or an output statement with quotes.
void Generator::dense_fortran_statement(std::string& out)
{
    const std::uint32_t r = rng_.below(100);
    if (r < 3) {
        out += pick(rng_, kHashFortran);
        out += '\n';
        return;
    }
    stmt_.clear();
    constants_.clear();
    if (r < 6) {
        stmt_ += "write(*,*) \"";
        stmt_ += pick(rng_, kFortranNames);
        stmt_ += " = \", ";
        stmt_ += pick(rng_, kFortranNames);
        wrap_split(stmt_, out);
        return;
    }
    stmt_ += pick(rng_, kFortranNames);
    stmt_ += " = ";
    const std::uint32_t terms = rng_.between(kDenseTermsMin, kDenseTermsMax);
    for (std::uint32_t i = 0; i < terms; ++i) {
        if (i > 0)
            stmt_ += pick(rng_, kFortranOps);
        dense_fortran_constant(stmt_);
        if (rng_.percent(50)) {
            stmt_ += '*';
            fortran_variable(stmt_);
        }
    }
    wrap_split(stmt_, out);
}

// A constant of the forms 1., 2.5 and 1.5e-3, recorded in constants_.
void Generator::dense_fortran_constant(std::string& stmt)
{
    const std::size_t begin = stmt.size();
    const std::uint32_t r = rng_.below(100);
    if (r < 35) {
        fortran_digits(stmt, 1, 2, true);
        stmt += '.';
    } else if (r < 70) {
        fortran_digits(stmt, 1, 2, true);
        stmt += '.';
        fortran_digits(stmt, 1, 4, false);
    } else {
        fortran_digits(stmt, 1, 1, true);
        stmt += '.';
        fortran_digits(stmt, 1, 3, false);
        stmt += rng_.percent(70) ? "e-" : "e";
        if (rng_.percent(20)) // a two-digit exponent, 10 to 19
            stmt += '1';
        stmt += static_cast<char>('1' + rng_.below(9));
    }
    constants_.push_back({begin, stmt.size()});
}

// Writes `stmt` as lines of 72..78 columns, the first behind six blanks,
// each further one behind the continuation marking. Each break falls,
// with kSplitPercent chance, inside a constant that the line reaches, and
// that line ends with a backslash; otherwise it falls between tokens.
void Generator::wrap_split(std::string_view stmt, std::string& out)
{
    const std::size_t width = rng_.between(kWrapMin, kWrapMax);
    std::size_t room = width - kIndent.size();
    out += kIndent;
    std::size_t p = 0;
    while (stmt.size() - p > room) {
        const std::size_t limit = p + room - 1; // a column for the backslash
        std::size_t cut = 0;
        bool split = false;
        if (rng_.percent(kSplitPercent)) {
            // The last constant with a place inside it in (p, limit].
            for (const Span& c : constants_) {
                if (c.begin + 1 > limit)
                    break;
                if (c.end - 1 > p && c.end - c.begin >= 2)
                    cut = rng_.between(static_cast<std::uint32_t>(std::max(c.begin + 1, p + 1)),
                                       static_cast<std::uint32_t>(std::min(c.end - 1, limit)));
            }
            split = cut != 0;
        }
        if (!split) {
            cut = p + room;
            while (cut > p && inside_token(stmt, cut))
                --cut;
            if (cut == p) { // a token longer than the line
                cut = limit;
                split = true;
            }
        }
        out += stmt.substr(p, cut - p);
        if (split)
            out += '\\';
        out += '\n';
        out += kMarking;
        p = cut;
        room = width - kMarking.size();
    }
    out += stmt.substr(p);
    out += '\n';
}

std::string generate(Kind kind, std::uint64_t seed, std::size_t bytes)
{
    Generator gen(kind, seed);
    std::string text;
    text.reserve(bytes + kLongLineMax * 2);
    while (text.size() < bytes)
        gen.next(text);
    gen.finish(text);
    return text;
}

} // namespace benchtext
