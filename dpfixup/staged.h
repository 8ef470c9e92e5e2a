#ifndef DPFIXUP_STAGED_H
#define DPFIXUP_STAGED_H

#include <cstddef>
#include <string>
#include <string_view>

#include "outbuf.h"

namespace dpfixup::detail {

// The line loop as the rules state it: each read gathered whole, a split
// line completed from the next read, then the stages of stages.h one after
// the other on a copy of each line. Memory grows with the longest line.
// The reference that the fast writers are checked against; never the path
// of the program.
class StagedLoop {
public:
    void feed(std::string_view in, filters::OutBuf& out);
    void finish(filters::OutBuf& out);

private:
    // One read is complete: its text, and whether a newline ended it.
    void take_read(std::string_view text, bool newline, filters::OutBuf& out);
    // Runs the stages on the text of a line, writes it, records its
    // length as it was read (`read_len`).
    void write(std::string_view text, std::size_t read_len, filters::OutBuf& out);

    std::string partial_;     // the read being gathered
    std::string split_;       // a split line waiting for its look-ahead
    std::size_t split_len_ = 0; // its length as it was read
    bool awaiting_ = false;   // split_ holds one
    std::size_t prevlen_ = 0;
    std::string line_, scratch_; // work buffers of the stages
};

} // namespace dpfixup::detail

#endif
