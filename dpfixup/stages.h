#ifndef DPFIXUP_STAGES_H
#define DPFIXUP_STAGES_H

#include <cstddef>
#include <string>
#include <string_view>

#include "layout.h"
#include "rules.h"

// The per-line stages of dpfixup, in the order the line loop runs them:
//   1. join_split() or drop_newline()  complete a token split by a trailing
//                                       backslash, or drop the newline;
//   2. rewrite_constants()             make every real constant double
//                                       precision;
//   3. strip_quotes()                  drop double quotes;
//   4. decide_layout() (layout.h)      the tab, and the continuation mark
//                                       after a line read over-long.
// is_directive(), asked before stage 3, tells the '#' lines that stages 3
// and 4 leave alone. Each works on the text of one line and does no I/O.
namespace dpfixup {

// The rules' character classes and lengths (rules.h), by the names the
// stages use.
using rules::digits;
using rules::is_name_char;
using rules::kMarginCols;
using rules::kMaxLineLen;
using rules::kMinMarkedLen;
using rules::linecnttxt;
using rules::signdigits;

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

// True for a preprocessor directive: a line that begins with '#' as the
// join and the constant stage left it, before its quotes would go. A
// directive keeps its quotes, gets no tab and is part of no statement: it
// is never marked as a continuation line, and the line after it is judged
// as if it followed an empty line.
inline bool is_directive(std::string_view line) { return line.starts_with(rules::kDirective); }

// Removes every double quote from a line that is no directive; directives
// keep theirs. Whether the line then gets a tab is for decide_layout().
void strip_quotes(std::string& line);

} // namespace dpfixup

#endif
