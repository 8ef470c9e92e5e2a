#ifndef EXPRNORM_REFERENCE_H
#define EXPRNORM_REFERENCE_H

#include <cstddef>
#include <string_view>

#include "outbuf.h"

namespace exprnorm {

// The rules (rules.h) one byte at a time, as plainly as they can be
// written: the reference that the tests check the vector kernel of every
// instruction set against. Same interface and results as Rewriter.
class ReferenceRewriter {
public:
    static constexpr std::size_t kOutSlack = 2; // bytes held back from the block before

    void feed(std::string_view in, filters::OutBuf& out);
    void finish(filters::OutBuf& out);

private:
    // Processes one byte through the carriage-return filter and the rules,
    // writing at `w`; returns the new write position.
    char* step(unsigned char c, char* w);
    // One byte after the carriage-return filter: the '#' test, then the rules.
    char* process(unsigned char c, char* w);
    char* rule(unsigned char c, char* w);
    char* flush_held(char* w);

    static constexpr int kLineStart = -1;

    int prev_ = kLineStart; // predecessor in this line, or kLineStart
    char held_ = 0;         // ' ' or '*' written only once its successor is known
    bool cr_ = false;       // a carriage return waits: dropped if '\n' follows
    bool hashline_ = false; // the current line began with '#'
};

} // namespace exprnorm

#endif
