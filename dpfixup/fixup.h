#ifndef DPFIXUP_FIXUP_H
#define DPFIXUP_FIXUP_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "simd/dispatch.h"

#include "blockwriter.h"
#include "heldrun.h"
#include "joiner.h"
#include "outbuf.h"
#include "kernels.h"
#include "statement.h"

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
//  - held: kept back until the input shows what becomes of it: the tail
//    of a line across a cut, until a byte comes after which it may be cut
//    again, or its end; a run that a rule waits on, until it decides.
//  - open line: a line across a cut that the block writer has written in
//    part, with its mark and tab: up to a safe byte (rules::is_safe()), or
//    up to a word before which the rules have decided, whose state it
//    carries into the next part.

// Input taken at a time by the block writer: its text, the joined copy and
// their output stay in the processor's caches. Tests and benchmarks place
// lines around its end.
inline constexpr std::size_t kStretch = 32 * 1024;
// The longest tail of a line that is held back whole at a cut between two
// blocks, until a safe byte or its end comes, and the longest split line
// held whole with its look-ahead; a longer one is written in parts as the
// rules decide them. The default of Fixup's `held_line`.
inline constexpr std::size_t kHeldLine = kStretch;
// Output of an open line kept back at most, so that an input that breaks
// off leaves only whole lines written unless a line is long.
inline constexpr std::size_t kKeptOutput = 64 * 1024;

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
// Every line goes through one engine: whole lines are joined into a copy a
// stretch at a time and written many at a time (joiner.h, blockwriter.h).
// A line that a cut between blocks goes through is written up to its last
// safe byte once its head is there, and only the tail after that byte is
// held; a tail longer than `held_line` with no safe byte is written up to
// the word of its first character whose rewrite waits on what follows,
// and the rules' state there goes on into the next part. The output of
// such an open line is kept back while it is short (kKeptOutput). A split
// line whose look-ahead lies beyond the cut is held until the rest comes,
// a long one written in parts the same way, and it is joined once the
// look-ahead's token has ended; the final read goes the same way, behind a
// newline of its own that is no input.
//
// The input may be fed in blocks cut anywhere; the output does not depend
// on the cuts. Memory is bounded by the block, a stretch, a held line of
// `held_line`, the kept output of an open line, and the runs that a rule
// waits on to its end (a number's point and the letters after it, an
// exponent's digits, the blanks after a look-ahead line's margin), each
// held in pieces in about its own length; never by the line or the
// input.
class Fixup {
public:
    // The runs that a line may wait on: the letters after a number's
    // point, and an exponent's digits.
    enum class Run : unsigned char { letters, digits };

    // The vector algorithms are those of `set`, one this processor runs:
    // by default the set the vector layer chooses. A line across a cut
    // longer than `held_line` bytes is not held whole until its end comes
    // (see kHeldLine); tests give 0, so that every line across a cut meets
    // the code that takes lines across cuts. The output is that of the
    // staged reference (staged.h), which the tests check it against.
    explicit Fixup(filters::simd::Set set = filters::simd::active(), std::size_t held_line = kHeldLine)
        : kernels_(detail::kernels_for(set)), held_line_(held_line)
    {
    }

    // How the constants are read: each line alone, as by default, or each
    // statement whole with its continuation lines (statement.h). Reading
    // statements, the input is taken a stretch of lines at a time, each up
    // to a line after which no statement read so far can go on with a
    // rule's run (detail::is_statement_cut()), and held from there; a long
    // line across the end of a read goes in parts (detail::statement_part()),
    // but for a split line and its look-ahead, and a run of bytes that are
    // none of them plain, which are held whole. For a new input only.
    void set_reading(Reading reading)
    {
        reading_ = reading;
        blocks_.set_reading(reading);
    }

    // Processes the next block and appends the output decided so far.
    void feed(std::string_view in, filters::OutBuf& out);
    // Processes the final read and appends the rest; the input has ended.
    // The object is then ready for a new input.
    void finish(filters::OutBuf& out);

    // Lines of joined text the block writer wrote since the object was
    // made, and their bytes, the newline put after a final read not
    // counted: for tests, which check that it takes what it should.
    std::size_t block_bytes() const { return block_bytes_; }

private:
    // The line loop of the input taken (feed()).
    void feed_lines(std::string_view in, filters::OutBuf& out);
    // Reading statements: takes the lines of `in` up to its last cut, as
    // feed_lines() does a stretch of them at a time; returns the bytes
    // taken. Where a cut can be lies beyond `from`: there is none before.
    std::size_t take_statements(std::string_view in, std::size_t from, filters::OutBuf& out);
    // The most lines the joiner takes into a stretch: reading statements,
    // the stretches are those that take_statements() hands on.
    std::size_t stretch() const { return reading_ == Reading::statements ? SIZE_MAX : kStretch; }

    detail::Kernels kernels_; // resolved once, for every call
    detail::Joined joined_;     // the work buffer of the block writer
    detail::BlockWriter blocks_;
    // Takes input from the start of `in`, the start of a line or where the
    // open line goes on; the first line was read `first_shift` bytes
    // longer than it stands there. Returns the bytes taken.
    std::size_t take(std::string_view in, std::ptrdiff_t first_shift, filters::OutBuf& out);
    // Writes the whole lines of `lines` a stretch at a time; returns the
    // bytes taken, which are all of them: a split line at their end is
    // held, or written in part, for its look-ahead. When `ends_input`,
    // their last newline is virtual and ends the final read.
    std::size_t write_blocks(std::string_view lines, std::ptrdiff_t first_shift, filters::OutBuf& out,
                             bool ends_input = false);
    // How many bytes longer the first line held was read than it stands in
    // held_: a split line's, or the bytes of the open line written before
    // its tail; 0 for a line's start.
    std::ptrdiff_t held_shift() const;
    // The line in held_ goes on with `more`, which holds no newline, and
    // past it: writes what of it may go now and holds the rest.
    void hold_open(std::string_view more, filters::OutBuf& out);
    // Writes held_ and `more` as the next part of the line they are the
    // start of, or of the open line, and empties held_; or only their
    // first `decided` bytes, and holds the rest.
    void write_part(std::string_view more, filters::OutBuf& out, std::size_t decided = std::string_view::npos);
    // Writes of held_ and `more`, which hold no safe byte past the open
    // line's last part, what the rules have decided, and holds the rest;
    // false when they have decided nothing yet.
    bool write_decided(std::string_view more, filters::OutBuf& out);
    // Writes the split line `text`, the start of a line or the rest of
    // the open line, up to its first undecided word, as the open line, and
    // returns the bytes written: none where it decides none.
    std::size_t write_split_start(std::string_view text, filters::OutBuf& out);
    // held_ is a split line and its look-ahead, whole (`line_end`; with
    // no newline after it where `ends_input`, the final read) or the start
    // of it, which goes on past it: where the look-ahead's token has ended,
    // joins the two and writes them, the look-ahead as the open line or
    // whole, with the margin and blanks that wait apart in blanks_, if any.
    // False when it cannot tell yet.
    bool join_split(bool line_end, filters::OutBuf& out, bool ends_input = false);
    // held_ is a split line and the start of its look-ahead, whose token
    // ran on to `cut` and may go on: the `moved` bytes of it go to the
    // split line, written as far as they are decided, the look-ahead's
    // margin and blanks to blanks_, and the token goes on after them.
    bool move_token(std::size_t cut, std::size_t moved, filters::OutBuf& out);
    // Writes held_, the rest of a line that holds no newline, and the
    // line's end, as they stand: no carriage return before it is dropped.
    void write_line_end(filters::OutBuf& out);
    // Puts held_ through as if it had come in one block, after what is
    // written: the first line goes on with the open line, if any.
    void put_held_lines(filters::OutBuf& out);
    // Takes out of `part`, a line's start, each quote that follows
    // another.
    void squeeze_quotes(std::string& part);
    // Takes from the start of `in` what goes on with the run waiting_
    // waits on, and where the run ends there, lets it go; returns the
    // bytes taken.
    std::size_t go_on_waiting(std::string_view in, filters::OutBuf& out);
    // Writes the run of waiting_, which ends there and is followed by
    // `after`, a stretch at a time, and holds its last part.
    void push_waiting(std::string_view after, filters::OutBuf& out);
    // Appends the kept output of the open line.
    void release_output(filters::OutBuf& out);

    std::size_t held_line_ = kHeldLine;
    std::size_t block_bytes_ = 0;
    // The length as read of the last line written, 0 after a directive:
    // what the next line's continuation marking looks at.
    std::size_t prevlen_ = 0;
    // A line's start whose end is still to come; or a split line, as the
    // joins before it left it, with its backslash and newline, and what has
    // come of its look-ahead.
    std::string held_;
    bool held_split_ = false;
    std::size_t split_len_ = 0;      // the split line's text in held_, without its backslash and newline
    std::size_t split_read_len_ = 0; // its length as read
    // The line the block writer has written in part, the bytes of it
    // written, and its output kept back while it is short.
    detail::OpenLine open_;
    std::size_t open_read_ = 0;
    filters::OutBuf open_out_;
    // What held_ must have grown to before write_decided() looks at it
    // again, after it decided nothing.
    std::size_t retry_at_ = 0;
    // A line whose rest waits on the end of a run, of letters after a
    // point or of an exponent's digits (else), which a rule needs to see
    // before it decides the run's start: the line's text from the word
    // before the run on, held in pieces in about its own length.
    detail::HeldRun waiting_;
    Run waiting_run_ = Run::letters;
    // The margin of a split line's look-ahead and the blanks after it,
    // which wait apart for the token that the join moves out: one blank
    // stands in their place in held_.
    detail::HeldRun blanks_;
    // The bytes of the look-ahead's token moved to the split line so far:
    // the look-ahead was read that much longer.
    std::size_t moved_token_ = 0;
    // Bytes the line whose start is held was read longer than it is held
    // and written so far: the quotes before its head that squeeze_quotes()
    // took out, or the token that a join moved out of a look-ahead.
    std::size_t extra_read_ = 0;
    // Reading statements: the input after the last cut, and where in it a
    // cut can be, the lines before having none.
    Reading reading_ = Reading::lines;
    std::string pending_;
    std::size_t pending_from_ = 0;
    // The line whose start was taken, which pending_ goes on with.
    std::optional<detail::OpenStart> open_start_;
};

// Processes a complete input in one go (convenience for tests and tools).
std::string fixup(std::string_view in);

} // namespace dpfixup

#endif
