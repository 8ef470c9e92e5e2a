#ifndef DPFIXUP_STAGED_H
#define DPFIXUP_STAGED_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fold.h"
#include "outbuf.h"
#include "statement.h"

namespace dpfixup::detail {

// The line loop as the rules state it: each read gathered whole, a split
// line completed from the next read, then the stages of stages.h one after
// the other on a copy of each line. Memory grows with the longest line.
// The reference that the fast writers are checked against; never the path
// of the program.
//
// How the constants are read (statement.h): reading statements, the loop
// holds a statement's lines until the line after its last one shows that
// it has ended, and also folds the lines that `folding` asks for (fold.h):
// statement lines, but for those of FORMAT and END statements.
using dpfixup::Reading;

class StagedLoop {
public:
    explicit StagedLoop(Reading reading = Reading::lines, Folding folding = {})
        : reading_(reading), folding_(folding)
    {
    }

    void feed(std::string_view in, filters::OutBuf& out);
    void finish(filters::OutBuf& out);

    // The input lines, counted from 1, that the fold could not keep within
    // the width: a string too long for a line, or a FORMAT statement line
    // longer than the width. They are written unfolded from there on. The
    // list is that of the input last finished until the next one begins.
    const std::vector<std::size_t>& unfolded() const { return unfolded_; }

private:
    // One read is complete: its text, and whether a newline ended it.
    void take_read(std::string_view text, bool newline, filters::OutBuf& out);
    // What is known of a line as it was read: its length, its columns
    // (counted only where the lines are folded), its number, and what the
    // layout compares it with.
    struct ReadFacts {
        std::size_t len;
        std::size_t cols;
        std::size_t number;
        std::size_t prevlen;
    };
    // Takes the text of a line into the statement it belongs to, and
    // writes the statement before it if it opens a new one.
    void take_line(std::string_view text, ReadFacts facts, filters::OutBuf& out);
    // Rewrites the constants of the statement held and writes its lines.
    void write_statement(filters::OutBuf& out);
    // How the fold treats a line of a statement: `fold` when it may cut
    // it, and `in_string` for the apostrophe string open at its start.
    struct FoldState {
        bool fold = false;
        bool format = false; // a FORMAT statement's line, never cut
        bool* in_string = nullptr; // none for a line that is no statement's
    };
    // Runs the stages after the constants on a line and writes it.
    void write(std::string_view line, bool directive, const ReadFacts& facts, FoldState fold, filters::OutBuf& out);
    // Starts the count of reads and the list of lines unfolded anew when
    // the input before has ended.
    void begin_input();

    std::string partial_;     // the read being gathered
    std::string split_;       // a split line waiting for its look-ahead
    ReadFacts split_facts_{};  // its facts as it was read
    bool awaiting_ = false;   // split_ holds one
    Reading reading_;
    Folding folding_;
    std::size_t reads_ = 0;   // reads taken
    bool ended_ = false;      // finish() ended an input, and no other has begun
    std::size_t prevlen_ = 0; // what the next line taken is compared with
    // The lines of the statement held, as the join left them, with their
    // roles and their facts as read.
    std::vector<std::string> lines_;
    std::vector<LineRole> roles_;
    std::vector<ReadFacts> facts_;
    std::vector<std::size_t> unfolded_;
    std::string line_, written_, scratch_; // work buffers of the stages
};

} // namespace dpfixup::detail

#endif
