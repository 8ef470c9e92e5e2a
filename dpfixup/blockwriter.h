#ifndef DPFIXUP_BLOCKWRITER_H
#define DPFIXUP_BLOCKWRITER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "digitmask.h"
#include "outbuf.h"

namespace dpfixup::detail {

// Writes many lines at once through the constant, quote, tab and
// continuation stages, with the output write_line() gives for each of them
// in turn. The text is classified 64 characters at a time into bit masks,
// and the fate of every digit run is decided by mask arithmetic that
// carries from one 64-character word to the next; the loop that writes the
// output then only stops at the edits and the line ends. A newline is in
// none of the classes that the constant rules look at, so the rules see
// each line as if it stood alone. A line where one run's fate depends on
// how the run before it was decided (as in "a12.5") goes to write_line().
class BlockWriter {
public:
    // Writes the lines of `lines`, each ending in a newline and followed
    // by kJoinedPad readable NUL bytes (as Joined::text() is). `prevlen`
    // is the length of the text of the line before them; returns that of
    // the last one.
    std::size_t write(std::string_view lines, std::size_t prevlen, filters::OutBuf& out);

private:
    // Work buffers of write_line() for the lines it is given.
    std::string line_;
    std::string scratch_;
    DigitMask digits_;
};

} // namespace dpfixup::detail

#endif
