#ifndef DPFIXUP_STAGED_H
#define DPFIXUP_STAGED_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "outbuf.h"
#include "statement.h"

namespace dpfixup::detail {

// The line loop as the rules state it: each read gathered whole, a split
// line completed from the next read, then the stages of stages.h one after
// the other on a copy of each line. Memory grows with the longest line.
// The reference that the fast writers are checked against; never the path
// of the program.
//
// How the constants are read: each line on its own, or each statement
// whole with its continuation lines (statement.h), which holds a
// statement's lines until the line after its last one shows that it has
// ended.
enum class Reading { lines, statements };

class StagedLoop {
public:
    explicit StagedLoop(Reading reading = Reading::lines) : reading_(reading) {}

    void feed(std::string_view in, filters::OutBuf& out);
    void finish(filters::OutBuf& out);

private:
    // One read is complete: its text, and whether a newline ended it.
    void take_read(std::string_view text, bool newline, filters::OutBuf& out);
    // Takes the text of a line, whose length as it was read is
    // `read_len`, into the statement it belongs to, and writes the
    // statement before it if it opens a new one.
    void take_line(std::string_view text, std::size_t read_len, filters::OutBuf& out);
    // Rewrites the constants of the statement held and writes its lines.
    void write_statement(filters::OutBuf& out);
    // Runs the stages after the constants on a line and writes it: the
    // layout compares it with `prevlen`.
    void write(std::string_view line, bool directive, std::size_t read_len, std::size_t prevlen, filters::OutBuf& out);

    std::string partial_;     // the read being gathered
    std::string split_;       // a split line waiting for its look-ahead
    std::size_t split_len_ = 0; // its length as it was read
    bool awaiting_ = false;   // split_ holds one
    Reading reading_;
    std::size_t prevlen_ = 0; // what the next line taken is compared with
    // The lines of the statement held, as the join left them, with their
    // roles, lengths as read and what each is compared with.
    std::vector<std::string> lines_;
    std::vector<LineRole> roles_;
    std::vector<std::size_t> read_lens_, prevlens_;
    std::string line_, scratch_; // work buffers of the stages
};

} // namespace dpfixup::detail

#endif
