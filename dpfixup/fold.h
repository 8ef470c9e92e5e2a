#ifndef DPFIXUP_FOLD_H
#define DPFIXUP_FOLD_H

#include <cstddef>
#include <string>
#include <string_view>

// Keeps a written line within the columns that a compiler reads of fixed
// form: the rewriting makes lines longer, and the compilers drop what
// stands past their last column without a word. What does not fit goes on
// a new line behind `linecnttxt`, which the compiler reads as the same
// statement: a number or a name cut there would still read as one, but a
// macro name would not (the preprocessor sees the lines apart), nor would
// a character string (the compiler pads a line that ends inside one with
// blanks to its last column).
namespace dpfixup {

// The columns that `line` takes, counted as the compilers count a
// fixed-form line: a tab in columns 1 to 6 moves the character after it to
// column 7, or to column 6 when that is a digit from 1 to 9 (tab form,
// whose text then starts in column 7); every other character, a tab after
// column 6 among them, takes one column.
std::size_t columns(std::string_view line);

// Appends `line`, a statement line as it is written (its mark, its tab and
// its text; no newline), to `out`, folded so that its statement text ends
// by column `width`: the text before a '!' comment outside an apostrophe
// string, without the blanks and tabs at its end; the comment and those
// blanks need not fit. Each fold writes a newline and `linecnttxt`, and
// the text goes on behind them. A fold falls before the run of letters,
// digits, '_' and '.' that would cross the limit, or before the
// apostrophe that opens a string that would; a run too long for a whole
// line is cut at the last column. A string too long for a whole line, or
// one that the line goes on with from the line before, is left as it
// stands: the line is written unfolded from the string on, and the result
// is false. `in_string` tells whether an apostrophe string is open at the
// start of the line, and receives whether one is open at its end.
bool fold_line(std::string_view line, std::size_t width, bool& in_string, std::string& out);

// Sets `in_string`, which tells whether an apostrophe string is open at
// the start of `line`, to whether one is open at its end, as fold_line()
// does, for a line that is not folded.
void follow_strings(std::string_view line, bool& in_string);

// How the lines are folded: to `width` columns, 0 for not at all; every
// statement line, or only those that were at most `width` columns as read
// (the rest are the generator's choice).
struct Folding {
    std::size_t width = 0;
    bool every_line = false;
};

// A FORMAT statement, whose edit descriptors are never cut, and an END
// statement, which a compiler may not take continued: judged on the text
// of the statement's first line, past its label.
bool is_format_statement(std::string_view line);
bool is_end_statement(std::string_view line);

} // namespace dpfixup

#endif
