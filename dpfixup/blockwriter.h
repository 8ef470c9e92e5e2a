#ifndef DPFIXUP_BLOCKWRITER_H
#define DPFIXUP_BLOCKWRITER_H

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "joiner.h"
#include "outbuf.h"
#include "kernels.h"
#include "statement.h"

namespace dpfixup::detail {

// Writes many lines at once through the constant, quote, tab and
// continuation stages, with the output the stages give for each of them
// in turn. The text is classified 64 characters at a time into bit masks,
// and the fate of every digit run is decided by mask arithmetic that
// carries from one 64-character word to the next. A newline is in none of
// the classes that the constant rules look at, so the rules see each line
// as if it stood alone; every line is decided here, also where one run's
// fate depends on how the run before it was decided (as in "a12.5").
//
// The output is made in two passes, neither of which stops at each line:
// the text of the lines is first spread into a work buffer a word at a
// time, with "D0" put in by the vector layer's store_spread64() (a byte
// shuffle for each 8 characters where the set has one), and in a word
// with quotes also those outside directive lines taken out, by
// store_spread_kept64(); then each line is copied from there behind its
// continuation mark and tab, which depend on the line's head and length
// and the one before it.
//
// A line that a cut between reads goes through is written in parts: the
// start of it up to a byte after which no rule looks back (rules::is_safe())
// as soon as its head is there, the rest in later calls, which go on with
// it as an open line (OpenLine).
class BlockWriter {
public:
    // The lines of `lines` each end in a newline and are followed by
    // kJoinedPad readable NUL bytes (as Joined's text is); their exponent
    // letters are rewritten in place. The newlines at the places `carried`
    // lists, in order, are characters of their lines (as
    // Joined::carried() lists them), and `shifts` tells how their lengths
    // as read differ (as Joined::shifts() tells it, an entry at kNoShift
    // after it). `prevlen` is what the
    // first line is compared with: the length as read of the line before
    // them, 0 after a directive; returns that of the last one. `kernels` are
    // the vector algorithms it uses. The first line goes on with the open
    // line that `open` tells of, if any; after the call `open` tells of
    // none.
    std::size_t write_lines(std::span<char> lines, std::span<const std::size_t> carried,
                            std::span<const ReadShift> shifts, std::size_t prevlen, OpenLine& open,
                            const Kernels& kernels, filters::OutBuf& out);
    // Writes the first `decided` bytes of `held` and then `more`, a part
    // of a line that goes on past them, with no newline: all of them when
    // they end in a safe byte, else a multiple of 64 of them, before the
    // first character whose rewrite waits on what follows
    // (first_undecided() of constants.h), and the rest comes again at the
    // start of the next part. The open line that `open` tells of goes on
    // with it, or it starts a line that follows one of length `prevlen` as
    // read, and then holds at least the line's head (kHeadChars characters
    // of output). `open` then tells of that line.
    void write_open(std::string_view held, std::string_view more, std::size_t decided, std::size_t prevlen,
                    OpenLine& open, const Kernels& kernels, filters::OutBuf& out);

    // Reads the constants of each statement whole from now on, or each
    // line alone (the default); an input begins with no string open.
    void set_reading(Reading reading)
    {
        statements_ = {};
        reading_statements_ = reading == Reading::statements;
    }

private:
    // Makes room for the spread of n characters.
    void reserve_spread(std::size_t n);

    std::unique_ptr<char[]> spread_; // the text with its constants' edits made
    std::size_t cap_ = 0;
    std::unique_ptr<char[]> part_; // a copy of an open line's part, with kJoinedPad NUL bytes after it
    std::size_t part_cap_ = 0;
    StatementReading statements_;
    bool reading_statements_ = false;
    StatementReading* statements() { return reading_statements_ ? &statements_ : nullptr; }
};

} // namespace dpfixup::detail

#endif
