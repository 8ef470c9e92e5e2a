#ifndef DPFIXUP_STAGES_H
#define DPFIXUP_STAGES_H

#include <cstddef>
#include <string>
#include <string_view>

// The per-line stages of dpfixup, in the order the line loop runs them:
//   1. join_split() or drop_newline()  complete a token split by a trailing
//                                       backslash, or drop the newline;
//   2. rewrite_constants()             make every real constant double
//                                       precision;
//   3. strip_quotes()                  drop double quotes, decide the tab;
//   4. mark_continuation()             turn a line after an over-long line
//                                       into a continuation line.
// Each works on the text of one line and does no I/O.
namespace dpfixup {

// The exponent signs and the digits; `digits` is its tail.
inline constexpr std::string_view signdigits = "+-0123456789";
inline constexpr std::string_view digits = signdigits.substr(2);

// Written in front of a line to make it a continuation line: a mark in
// column 6, then a tab so that the statement text stays clear of it.
inline constexpr std::string_view linecnttxt = "     -\t";

// Columns 1 to 6 of a continuation line, passed over before a split token.
inline constexpr std::size_t kMarginCols = 6;
// A previous line longer than this makes the next line a continuation.
inline constexpr std::size_t kMaxLineLen = 72;
// Lines shorter than this are never marked as continuations.
inline constexpr std::size_t kMinMarkedLen = 3;

// Letters, '_', the brackets and braces, '^', '|', '~', the grave accent,
// the backslash and DEL: codes 65 to 127. Bytes of 128 and up are not.
inline bool is_name_char(unsigned char c)
{
    constexpr unsigned char first = 'A';
    constexpr unsigned char last = 127;
    return c >= first && c <= last;
}

// True when the line ends with a backslash right before its newline: the
// generator split a token there and its rest opens the next line.
bool ends_in_split(std::string_view line);

// Completes the split line `line` (which ends in "\\\n") from its look-ahead
// `lookahead`, the next read. Past the look-ahead's first six columns and
// any blanks and tabs, the token runs up to the first ' ', '*', '/', '(' or
// ')', or to the end of the look-ahead, its newline included. The token
// replaces the line's backslash and newline and is cut out of the
// look-ahead. A look-ahead with fewer than six characters before its end is
// no continuation line: then the line only loses its newline and keeps its
// backslash. Returns whether the token was joined.
bool join_split(std::string& line, std::string& lookahead);

// Drops the line's final newline, if it has one.
void drop_newline(std::string& line);

// Gives every real constant a 'D' exponent: an exponent letter of 'D',
// 'E', 'd' or 'e' becomes 'D'; a constant with a point but no exponent gets
// "D0" after it. Digits right after a name character belong to the name;
// a point that opens an operator such as ".eq." is not a decimal point.
// `scratch` is a work buffer, kept by the caller so that it is reused.
void rewrite_constants(std::string& line, std::string& scratch);

// Removes every double quote from a line that does not begin with '#' and
// returns whether a tab is to be written before it: when it then begins
// with a name character. '#' lines are left alone and get no tab.
bool strip_quotes(std::string& line);

// Puts `linecnttxt` in front of a line of three or more characters when the
// previous output line was longer than 72 characters.
void mark_continuation(std::string& line, std::size_t prevlen);

} // namespace dpfixup

#endif
