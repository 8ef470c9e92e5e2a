#ifndef EXPRNORM_REWRITER_H
#define EXPRNORM_REWRITER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "kernel.h"
#include "outbuf.h"
#include "simd/dispatch.h"

namespace exprnorm {

// Rewrites expression text, a stream of lines, by the rules of rules.h:
// brackets become parentheses, quotes and backslashes go (a backslash after
// a run of '*' takes that run's '*' too), doubled '*' and '=' become single,
// blanks beside a '.' go, '#' lines are copied unchanged, and CRLF becomes
// LF. Every other byte, NUL included, is an ordinary character.
//
// The input may be fed in blocks cut anywhere: the state that a rule needs
// across characters is carried over, so the output never depends on where
// the cuts fall. Only a last byte whose fate depends on the byte after it
// (rules::looks_ahead) waits for the next block.
class Rewriter {
public:
    // Uses the kernel of the active instruction set (filters::simd::active).
    Rewriter();
    // Uses the kernel of `set`, which must be one of this architecture's,
    // with the compaction the dispatch point picks for it.
    explicit Rewriter(filters::simd::Set set);
    // Uses the kernel of `set` with the compaction `pack`, which must be
    // one of filters::simd::packs(set).
    Rewriter(filters::simd::Set set, filters::simd::Pack pack);

    // Extra output room feed() may use beyond the size of its input: the
    // byte held back from the block before, and the overhang of the
    // kernel's stores.
    static constexpr std::size_t kOutSlack = 128;

    // Rewrites the next block and appends the output decided so far.
    void feed(std::string_view in, filters::OutBuf& out);
    // Appends what was held back for lack of a successor; the input has
    // ended. The rewriter is then ready for a new input.
    void finish(filters::OutBuf& out);

    filters::simd::Set set() const { return set_; }
    filters::simd::Pack pack() const { return pack_; }

private:
    filters::simd::Set set_;
    filters::simd::Pack pack_;
    detail::Kernel kernel_;
    detail::Carry carry_;    // for the byte before the next one to rewrite
    unsigned char held_ = 0; // the last byte of the block before, if has_held_
    bool has_held_ = false;
};

// Rewrites a complete input in one go (convenience for tests and tools).
std::string rewrite(std::string_view in);

} // namespace exprnorm

#endif
