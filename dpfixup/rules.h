#ifndef DPFIXUP_RULES_H
#define DPFIXUP_RULES_H

#include <cstddef>
#include <string_view>

// Every character class and length that dpfixup's rules use, each defined
// once. The stages, the line writers and the vector constants of the
// classifier and the joiner are derived from these; where a vector trick
// relies on how a class is laid out, a static_assert next to it checks the
// trick against the class for every byte.
namespace dpfixup::rules {

// True when `set` holds `c`. A loop that the compiler unrolls into
// compares for the short sets here, where find() would call memchr.
constexpr bool in_set(std::string_view set, char c)
{
    for (const char x : set)
        if (x == c)
            return true;
    return false;
}

// ---- the split-token join ----

// A line that ends in this before its newline is split: the rest of its
// token opens the next line.
inline constexpr char kSplitMark = '\\';
// Dropped where it stands right before a newline: CR LF reads as LF.
inline constexpr char kCarriageReturn = '\r';
// Columns 1 to 6 of a continuation line, passed over before a split token.
inline constexpr std::size_t kMarginCols = 6;
// What follows the tab of a continuation line in tab form: a digit from 1
// to 9, which stands in column 6.
constexpr bool is_tab_form_mark(char c) { return c >= '1' && c <= '9'; }
// Passed over after the margin, before the token; they stay in the
// look-ahead line.
inline constexpr std::string_view blanks = " \t";
// The characters that end a split token.
inline constexpr std::string_view tokenends = " */()";

constexpr bool is_blank(char c) { return in_set(blanks, c); }
constexpr bool ends_token(char c) { return in_set(tokenends, c); }

// ---- the constants ----

// The exponent signs and the digits; `digits` is its tail.
inline constexpr std::string_view signdigits = "+-0123456789";
inline constexpr std::string_view digits = signdigits.substr(2);
inline constexpr char kPoint = '.';
// Exponent letters of a constant; each becomes kExponentLetter.
inline constexpr std::string_view exponent_letters = "DEde";
inline constexpr std::string_view kExponentLetter = "D";
// Put after a constant with a point and no exponent letter.
inline constexpr std::string_view kAddedExponent = "D0";
// Name characters are the codes from 65 to 127: the letters, '_', the
// brackets and braces, '^', '|', '~', the grave accent, the backslash and
// DEL. Bytes of 128 and up are not.
inline constexpr unsigned char kFirstNameChar = 'A';
inline constexpr unsigned char kLastNameChar = 127;
// A real constant followed directly by this has a kind parameter, as in
// "1.5_8" or "2.5e-3_dp": it is left as it stands.
inline constexpr char kKindMark = '_';

constexpr bool is_digit(char c) { return c >= digits.front() && c <= digits.back(); }
constexpr bool is_sign(char c) { return in_set(signdigits.substr(0, 2), c); }
constexpr bool is_exponent_letter(char c) { return in_set(exponent_letters, c); }
constexpr bool is_name_char(unsigned char c) { return c >= kFirstNameChar && c <= kLastNameChar; }
constexpr bool is_name_char(char c) { return is_name_char(static_cast<unsigned char>(c)); }
// The letters of an operator such as ".eq.".
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The digits after a kind parameter's mark follow a name character, so
// they are a name's, and the classifier's name class holds the mark.
static_assert(is_name_char(kKindMark));
// is_digit() takes a range: the digits must be contiguous.
static_assert(digits == "0123456789");
static_assert(signdigits.substr(0, 2) == "+-");

// ---- statements ----

// A '!' outside an apostrophe string opens a comment that runs to the end
// of the line; the statement's text stops before it.
inline constexpr char kCommentMark = '!';
// A line with this in column 1 is a comment line.
inline constexpr char kStarComment = '*';
// Opens and closes a character constant; a doubled one inside stands for
// itself, and the pair leaves the string as it was.
inline constexpr char kApostrophe = '\'';

// ---- quotes, tab and continuation ----

inline constexpr char kQuote = '"';
// A line that begins with this is a preprocessor directive.
inline constexpr char kDirective = '#';
// A previous line read longer than this makes the next line a
// continuation.
inline constexpr std::size_t kMaxLineLen = 72;
// Lines shorter than this are never marked as continuations.
inline constexpr std::size_t kMinMarkedLen = 3;
// Written in front of a line to make it a continuation line: a mark in
// column 6, then a tab so that the statement text stays clear of it. A
// line that also gets the leading tab has it after `linecnttxt`: a tab in
// column 1 would make the line a statement of its own.
inline constexpr std::string_view linecnttxt = "     -\t";

// ---- the fold ----

// The last column of fixed form that a compiler reads unless it is told
// otherwise.
inline constexpr std::size_t kFixedFormWidth = 72;
// Columns 1 to 6 hold a line's label and continuation mark: a tab among
// them moves the text to the column after them.
inline constexpr std::size_t kTabStop = kMarginCols;
// The characters of a name or a number, which a fold never separates.
constexpr bool holds_together(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == kPoint; }

// The rules of the line writers hold only while a quote, '#', the
// newline and a carriage return are in none of the classes the constant
// rules look at: then quotes can go after the constants are decided, and
// a line end never changes how a constant is read.
constexpr bool plain_for_constants(char c)
{
    return !is_digit(c) && !is_sign(c) && c != kPoint && !is_name_char(c) &&
           !is_exponent_letter(c) && !is_letter(c);
}
static_assert(plain_for_constants(kQuote) && plain_for_constants(kDirective) &&
              plain_for_constants('\n') && plain_for_constants(kCarriageReturn));

// ---- where a line may be cut ----

// A byte after which a line may be cut and its two parts written one after
// the other, each through the constant stage as if it stood alone: one that
// ends every number and that no rule looks across. That is none of the
// characters a constant is made of or decided by (digits, points, letters,
// signs, name characters, which hold '_' and the backslash of a split
// mark), and no carriage return, which goes when a newline follows it.
// The part before such a byte decides the line's head: the constant stage
// only puts text in after what came before it.
constexpr bool is_safe(char c)
{
    return plain_for_constants(c) && c != kCarriageReturn;
}
// What the writers rely on: the split mark and the kind parameter's mark
// are never safe, so a cut keeps them with what follows; NUL, the padding
// after a writer's text, is, so that text ends as if its line did; and a
// quote and '#' are, so that a cut may fall next to them.
static_assert(!is_safe(kSplitMark) && !is_safe(kKindMark) && !is_safe(kPoint) && !is_safe(kCarriageReturn));
static_assert(is_safe('\0') && is_safe(kQuote) && is_safe(kDirective) && is_safe(' ') && is_safe('\t'));

// Checks `pred` against `model` for every byte: for the static_asserts of
// the vector tricks.
template <class P, class M>
constexpr bool same_for_every_byte(P pred, M model)
{
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        if (pred(c) != model(c))
            return false;
    }
    return true;
}

} // namespace dpfixup::rules

#endif
