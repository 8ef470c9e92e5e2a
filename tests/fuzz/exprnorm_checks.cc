#include "checks.h"
#include "reference.h"
#include "rewriter.h"

#include <string>

namespace fuzzcheck {
namespace {

using exprnorm::ReferenceRewriter;
using exprnorm::Rewriter;
using filters::OutBuf;

// Feeds every block of `split` to `r`; with `drain` the output buffer is
// emptied after each block, as the program does, so the kernels write at
// other offsets than when it accumulates.
template <class R>
std::string feed_blocks(R r, Splitter& split, bool drain)
{
    OutBuf out;
    std::string got;
    std::string_view block;
    split.rewind();
    while (split.next(block)) {
        r.feed(block, out);
        if (drain) {
            got += out.view();
            out.clear();
        }
    }
    r.finish(out);
    return got += out.view();
}

} // namespace

bool exprnorm_diff(const std::uint8_t* data, std::size_t size)
{
    Splitter split(data, size);
    ReferenceRewriter ref;
    OutBuf out;
    ref.feed(split.body(), out);
    ref.finish(out);
    const std::string want = out.str();

    if (exprnorm::rewrite(split.body()) != want)
        return false;
    if (feed_blocks(ReferenceRewriter(), split, false) != want)
        return false;
    if (feed_blocks(Rewriter(), split, false) != want)
        return false;
    for (const auto set : filters::simd::supported())
        for (const auto pack : filters::simd::packs(set))
            if (feed_blocks(Rewriter(set, pack), split, true) != want)
                return false;
    return true;
}

bool exprnorm_feed(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    Rewriter r;
    OutBuf out;
    r.feed(in, out);
    r.finish(out);
    // Every rule writes at most one byte for each byte it reads.
    return out.size() <= in.size();
}

} // namespace fuzzcheck
