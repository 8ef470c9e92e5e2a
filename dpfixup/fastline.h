#ifndef DPFIXUP_FASTLINE_H
#define DPFIXUP_FASTLINE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "digitmask.h"
#include "outbuf.h"

namespace dpfixup {

// Runs the constant, quote, tab and continuation stages of stages.h on the
// text of one line (its newline already removed, or carried in by a join)
// and writes the result and a newline to `out` in one pass, straight into
// the output buffer. The output is what rewrite_constants(), strip_quotes()
// and mark_continuation() give in turn. That holds because the constant
// stage never adds a double quote and treats one as an ordinary character,
// so quotes can be left out as its result is copied; and it never changes
// the first character, which decides the tab and whether the line is a
// directive.
//
// Work buffers of the line writers, reused from line to line.
struct LineWork {
    std::string line;          // a copy of the line, for the stages
    std::string scratch;       // the constant stage's result
    detail::DigitMask digits;  // where the digits of the line are
};

// `prevlen` is the length of the previous output line's text, 0 after a
// directive; returns that of this one, as counted_length() tells it. A line so short that only its rewritten length tells whether
// it is marked goes through the stages one by one.
std::size_t write_line(std::string_view text, std::size_t prevlen, filters::OutBuf& out,
                       LineWork& work);

// The same, by running the stages one after the other on a copy of the
// line: the reference that write_line() is checked against.
std::size_t write_line_staged(std::string_view text, std::size_t prevlen, filters::OutBuf& out,
                              LineWork& work);

} // namespace dpfixup

#endif
