#ifndef DPFIXUP_FIXUP_H
#define DPFIXUP_FIXUP_H

#include <cstddef>
#include <string>
#include <string_view>

#include "outbuf.h"

namespace dpfixup {

// Turns generated fixed-form Fortran into double-precision fixed form, line
// by line. The input is a sequence of reads: every line up to and including
// its newline, then whatever follows the last newline (possibly nothing,
// without a newline). A carriage return directly before a newline is
// dropped; every other byte, NUL included, is an ordinary character.
//
// Each read is one line, and each line is written as one output line:
// a line ending in a backslash and a newline takes the rest of its split
// token from the next read (its look-ahead), which is processed next; then
// the stages of stages.h run, and the line is written behind a tab when
// strip_quotes() asks for one, with a newline added.
//
// The input may be fed in blocks cut anywhere; the output does not depend
// on the cuts. Memory grows with the longest line, not with the input: the
// object holds the unfinished read, a split line waiting for its look-ahead
// and the look-ahead, in buffers that are reused from line to line.
class Fixup {
public:
    // Processes the next block and appends the output decided so far.
    void feed(std::string_view in, filters::OutBuf& out);
    // Processes the final read and appends the rest; the input has ended.
    // The object is then ready for a new input.
    void finish(filters::OutBuf& out);

private:
    // One read is complete in `partial`: run the loop on it.
    void take_read(filters::OutBuf& out);
    // `line` is the next line to process: wait for its look-ahead if it is
    // split, else finish it.
    void start_line(filters::OutBuf& out);
    // Runs the stages on `line`, then writes it and records its length.
    void finish_line(filters::OutBuf& out);

    std::string partial;      // the read being gathered
    std::string line;         // the line being processed
    std::string lookahead;    // the read after a split line
    std::string scratch;      // work buffer of the constant stage
    bool awaiting = false;    // `line` is split and waits for its look-ahead
    bool pending = false;     // `lookahead` holds the next line to process
    std::size_t prevlen = 0;  // length of the text of the last line written
};

// Processes a complete input in one go (convenience for tests and tools).
std::string fixup(std::string_view in);

} // namespace dpfixup

#endif
