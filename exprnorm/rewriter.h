#ifndef EXPRNORM_REWRITER_H
#define EXPRNORM_REWRITER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "kernel.h"
#include "outbuf.h"

namespace exprnorm {

// Rewrites expression text, a stream of lines, by these rules:
//   '[' -> '(', ']' -> ')'; '"' and '\' are dropped;
//   a '*' or '=' directly after the same character is dropped, so a run
//   becomes one; a '\' right after a run of '*' also takes back that run's
//   '*'; a blank with a '.' directly before or after it is dropped.
// "Before" and "after" mean the neighbouring input characters of the same
// line. Lines whose first character is '#' are copied unchanged. A carriage
// return directly before a newline is dropped, so CRLF input gives LF output;
// every other byte, NUL included, is an ordinary character.
//
// The input may be fed in blocks cut anywhere: the state that a rule needs
// across characters is carried over, so the output never depends on where
// the cuts fall.
class Rewriter {
public:
    // Uses the best vector kernel of this machine, or none.
    Rewriter();
    // Uses the given kernel; nullptr means the byte-at-a-time rules alone.
    explicit Rewriter(detail::Kernel kernel) : kernel_(kernel) {}

    // Extra output room feed() may use beyond the size of its input: bytes
    // held back from the block before, and the overhang of a vector store.
    static constexpr std::size_t kOutSlack = 128;

    // Rewrites the next block and appends the output decided so far.
    void feed(std::string_view in, filters::OutBuf& out);
    // Appends what was held back for lack of a successor; the input has ended.
    void finish(filters::OutBuf& out);

    // The byte-at-a-time reference: same results as feed(), used as the
    // portable fallback and to check the fast path against.
    void feed_scalar(std::string_view in, filters::OutBuf& out);

private:
    // Processes one byte through the carriage-return filter and the rules,
    // writing at `w`; returns the new write position.
    char* step(unsigned char c, char* w);
    // One byte after the carriage-return filter: the '#' test, then the rules.
    char* process(unsigned char c, char* w);
    char* rule(unsigned char c, char* w);
    char* flush_held(char* w);
    std::size_t copy_hash_line(std::string_view in, std::size_t pos, char*& w);

    // True when no rule waits for more input, so a kernel may take over.
    bool settled() const { return !cr_ && !hashline_ && held_ == 0 && prev_ != kLineStart; }

    static constexpr int kLineStart = -1;

    detail::Kernel kernel_;

    int prev_ = kLineStart; // predecessor in this line, or kLineStart
    char held_ = 0;         // ' ' or '*' written only once its successor is known
    bool cr_ = false;       // a carriage return waits: dropped if '\n' follows
    bool hashline_ = false; // the current line began with '#'
};

// Rewrites a complete input in one go (convenience for tests and tools).
std::string rewrite(std::string_view in);

} // namespace exprnorm

#endif
