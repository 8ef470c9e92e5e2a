/*
 * Streams text through a rewriting kernel picked once, at construction, by instruction set and
 * compaction form. Each feed() appends what is already decided and holds back at most one byte,
 * while the carry takes rule state from one kernel call to the next. finish() must follow the last
 * block, to release that byte and reset the carry.
 */
#include "rewriter.h"

#include "rules.h"

namespace exprnorm {

namespace detail {

Kernel compiled_kernel(filters::simd::Set set, filters::simd::Pack pack)
{
    using filters::simd::Set;
    switch (set) {
#define EXPRNORM_CASE(name)                                                                        \
    case Set::name: return kernel_##name(pack);
        FILTERS_SIMD_SETS(EXPRNORM_CASE)
#undef EXPRNORM_CASE
    default: return nullptr;
    }
}

Kernel kernel_for(filters::simd::Set set, filters::simd::Pack pack)
{
    // Outside its preconditions, the table of the set, or the scalar set's.
    if (const Kernel k = compiled_kernel(set, pack))
        return k;
    if (const Kernel k = compiled_kernel(set, filters::simd::Pack::table))
        return k;
    return kernel_scalar(filters::simd::Pack::table);
}

} // namespace detail

Rewriter::Rewriter() : Rewriter(filters::simd::active()) {}

Rewriter::Rewriter(filters::simd::Set set) : Rewriter(set, filters::simd::active_pack(set)) {}

Rewriter::Rewriter(filters::simd::Set set, filters::simd::Pack pack)
    : set_(set), pack_(pack), kernel_(detail::kernel_for(set, pack))
{
}

void Rewriter::feed(std::string_view in, filters::OutBuf& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t n = in.size();
    // An empty block has no s[0] or s[n - 1] to read, and a held byte goes on waiting.
    if (n == 0)
        return;
    char* const start = out.room(n + kOutSlack);
    char* w = start;
    // The held byte goes first, before held_ is overwritten below: after "a*", a block starting
    // with a backslash becomes the star's successor, so the star is dropped.
    if (has_held_) {
        w = kernel_(&held_, 1, s[0], carry_, w);
        has_held_ = false;
    }
    // A last byte that looks ahead waits; the kernel sees it as the byte
    // after the others.
    unsigned char next = rules::kNoSuccessor;
    if (rules::looks_ahead(s[n - 1])) {
        // A block of one blank leaves n at 0, so the kernel is then called with no bytes.
        held_ = next = s[--n];
        has_held_ = true;
    }
    w = kernel_(s, n, next, carry_, w);
    out.commit(static_cast<std::size_t>(w - start));
}

void Rewriter::finish(filters::OutBuf& out)
{
    if (has_held_) {
        char* const start = out.room(kOutSlack);
        char* const w = kernel_(&held_, 1, rules::kNoSuccessor, carry_, start);
        out.commit(static_cast<std::size_t>(w - start));
        has_held_ = false;
    }
    // State from an unfinished last line must not reach the next input.
    carry_ = detail::Carry{};
}

std::string rewrite(std::string_view in)
{
    Rewriter r;
    filters::OutBuf out;
    r.feed(in, out);
    r.finish(out);
    return out.str();
}

} // namespace exprnorm
