#ifndef TESTS_DPFIXUP_DRIVER_H
#define TESTS_DPFIXUP_DRIVER_H

// The one way the rule tables run through dpfixup: the staged reference,
// and the engine with every instruction set this processor runs, with the
// case at the places of the input where the engine's batches, stretches
// and held lines end, fed whole and cut into two reads.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixup.h"
#include "simd/dispatch.h"

namespace dpfixup_test {

// dpfixup's engine with an instruction set and the longest line it holds
// at a cut, and the object that runs it.
struct Writer {
    filters::simd::Set set;
    std::size_t held_line;
    dpfixup::Fixup fixup;
};
// The engine with every set this processor runs, holding lines at a cut
// and holding none, so that every line across a cut goes on in the code
// that takes lines across cuts.
std::vector<Writer> every_writer();
// The held line of `w`, for a failure's message.
std::string name(const Writer& w);
// Whether an input fed in `reads` reads is worth running through `w`: the
// writer that holds no line at a cut runs as the one that holds them but
// where a read is cut.
bool worth_running(const Writer& w, std::size_t reads);

// Where check() puts a case: behind directive lines that leave its output
// as it is, so that its first byte lands at every offset of the first
// words, and so that the end of the block writer's first batch and of its
// first stretch fall at its lines' starts and newlines and just before and
// after it. Around a batch or stretch end a one-line directive follows a
// case that ends in a whole line that is not split.
struct Placements {
    std::size_t words = 1;      // the first byte at every offset of this many words
    bool batch = true;          // around the end of the first batch
    std::size_t batch_edge = 0; // or the batch's end at every place within
                                // this many characters of the case's start and
                                // of its end, and a word outside them
    bool stretch = true;        // around the end of the first stretch
    bool bytewise = false;      // also fed a byte at a time where every cut is
    // When set, the block writer takes all of the input but these bytes
    // (which joins and carriage returns drop), however it is cut: no byte
    // goes by another way.
    std::optional<std::size_t> removed = std::nullopt;
};

// Checks `in` against `want` through the staged reference, and through
// every writer of every_writer() at every placement, fed whole (but for
// the writer that holds no line at a cut) and cut into two reads, each
// read in a heap block of its own (dpfixup_reads.h): at every place of the
// case where it starts the input (a long case at a sample of places that
// holds its first and last four words and its line starts and newlines),
// and at every offset of the first word for a case no longer than a word;
// around a batch or stretch end, cut there too. With no `want`, the staged
// output of `in` alone is the expectation. At every placement the staged
// output of filler and case must be the filler and `want`. A failure names
// the set, the line it holds, the placement and the cut.
testing::AssertionResult check(std::string_view in, const std::optional<std::string>& want,
                               const Placements& where = {});

// The output of the staged reference for `in`, fed whole.
std::string staged(std::string_view in);

// Where two outputs part, with a little of each from there.
std::string first_difference(std::string_view got, std::string_view want);

} // namespace dpfixup_test

#endif
