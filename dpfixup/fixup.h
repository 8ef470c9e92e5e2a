#ifndef DPFIXUP_FIXUP_H
#define DPFIXUP_FIXUP_H

#include <cstddef>
#include <string>
#include <string_view>

#include "fastline.h"
#include "joiner.h"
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
// the stages of stages.h run, and the line is written with a newline
// added: behind `linecnttxt` when mark_continuation() put it there, and
// behind a tab after that when strip_quotes() asks for one.
//
// Where a block holds whole lines, they are joined into a copy of the
// block and written many at a time (joiner.h, blockwriter.h); the lines
// around the cuts between blocks, and the rare joins that carry a newline,
// go through the reads one by one as above.
//
// The input may be fed in blocks cut anywhere; the output does not depend
// on the cuts. Memory grows with the longest line and the block, not with
// the input: the object holds the unfinished read, a split line waiting for
// its look-ahead and the look-ahead, and the joined copy, in buffers that
// are reused.
class Fixup {
public:
    // How lines are written. All give the same output; the slower ones are
    // the references the faster ones are checked against.
    enum class Path {
        blocks, // many lines at once where they allow it (write_lines), else as `lines`
        lines,  // one line at a time in a single pass (write_line)
        stages, // one line at a time, the stages one after the other
    };

    Fixup() = default;
    explicit Fixup(Path path) : path(path) {}

    // Processes the next block and appends the output decided so far.
    void feed(std::string_view in, filters::OutBuf& out);
    // Processes the final read and appends the rest; the input has ended.
    // The object is then ready for a new input.
    void finish(filters::OutBuf& out);

private:
    // One read is complete: its text, and whether a newline ended it.
    void take_read(std::string_view text, bool newline, filters::OutBuf& out);
    // `line` is the next line to process: wait for its look-ahead if it is
    // split, else finish it.
    void start_line(filters::OutBuf& out);
    // Runs the stages on `line`, then writes it and records its length.
    void finish_line(filters::OutBuf& out);
    // Runs the stages on the text of a line, writes it, records its length.
    void write(std::string_view text, filters::OutBuf& out);

    std::string partial;      // the read being gathered
    std::string line;         // the line being processed
    std::string lookahead;    // the read after a split line
    LineWork work;            // work buffers of the line writers
    detail::Joined joined;    // lines taken many at a time
    bool awaiting = false;    // `line` is split and waits for its look-ahead
    bool pending = false;     // `lookahead` holds the next line to process
    std::size_t prevlen = 0;  // length of the text of the last line written, 0 after a directive
    Path path = Path::blocks;
};

// Processes a complete input in one go (convenience for tests and tools).
std::string fixup(std::string_view in);

} // namespace dpfixup

#endif
