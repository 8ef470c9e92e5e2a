#ifndef DPFIXUP_FIXUP_H
#define DPFIXUP_FIXUP_H

#include <cstddef>
#include <string>
#include <string_view>

#include "blockwriter.h"
#include "joiner.h"
#include "outbuf.h"
#include "scans.h"
#include "staged.h"
#include "streamwriter.h"

namespace dpfixup {

// Words the core's headers use:
//  - split line: a line that ends in a backslash and a newline; its token
//    goes on in the next line, its look-ahead, after that line's margin of
//    six columns, and the join puts it back together.
//  - carried newline: the newline of a look-ahead line whose token runs to
//    its end; the join takes it into the line before, where it is a
//    character of the line and no line end.
//  - word: 64 characters, one bit each in a mask of 64 bits.
//  - batch: the words the block writer classifies, settles and spreads at
//    a time (block::kBatchWords).
//  - stretch: the whole lines of a block that are joined into a copy and
//    written at a time (kStretch).
//  - run: a run of digits; its head is where a constant may begin.
//  - run in doubt: a run whose fate depends on how the run before it was
//    decided, as in "a12.5"; such runs are decided again, a word at a time.
//  - settle: decide by mask arithmetic, carried from word to word, which
//    runs are constants, where "D0" goes and which letters become 'D'.
//  - spread: write the text with "D0" put in and quotes taken out.
//  - held: what the stream writer keeps back until the input shows how a
//    rule decides it.

// Input taken at a time by the block writer: its text, the joined copy and
// their output stay in the processor's caches. Tests and benchmarks place
// lines around its end, where the block writer hands over.
inline constexpr std::size_t kStretch = 32 * 1024;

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
// added: behind `linecnttxt` and a tab after it where decide_layout()
// (layout.h) asks for them.
//
// Where a block holds whole lines, a stretch of them is joined into a copy
// and written many at a time (joiner.h, blockwriter.h); everything else,
// the lines around the cuts between blocks, split lines whose look-ahead
// is not in the stretch and lines of any length, goes through the stream
// writer (streamwriter.h), which holds no line whole.
//
// The input may be fed in blocks cut anywhere; the output does not depend
// on the cuts. Memory is bounded by the block, a stretch, and the few runs
// that the stream writer holds (a number's point and the letters after it,
// an exponent's digits, the blanks after a look-ahead line's margin), never
// by the line or the input.
class Fixup {
public:
    // How lines are written. All give the same output; the slower ones are
    // the references the faster ones are checked against.
    enum class Path {
        blocks, // whole lines of a stretch at once where they allow it, else as `stream`
        stream, // the stream writer alone
        stages, // one whole line at a time, the stages one after the other
    };

    // The vector algorithms are those of `set`, one this processor runs:
    // by default the set the vector layer chooses.
    explicit Fixup(Path path = Path::blocks, filters::simd::Set set = filters::simd::active())
        : scans_(detail::scans_for(set)), stream_(scans_), path_(path)
    {
    }

    // Processes the next block and appends the output decided so far.
    void feed(std::string_view in, filters::OutBuf& out);
    // Processes the final read and appends the rest; the input has ended.
    // The object is then ready for a new input.
    void finish(filters::OutBuf& out);

    // Lines of joined text the block writer wrote since the object was
    // made, and their bytes: for tests, which check that it takes what it
    // should.
    std::size_t block_bytes() const { return block_bytes_; }

private:
    detail::Scans scans_; // resolved once, for every call
    detail::StreamWriter stream_;
    detail::Joined joined_;     // the work buffer of the block writer
    detail::BlockWriter blocks_;
    detail::StagedLoop staged_; // for Path::stages
    Path path_ = Path::blocks;
    std::size_t block_bytes_ = 0;
};

// Processes a complete input in one go (convenience for tests and tools).
std::string fixup(std::string_view in);

} // namespace dpfixup

#endif
