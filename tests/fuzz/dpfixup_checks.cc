#include "checks.h"
#include "fixup.h"

#include <string>

namespace fuzzcheck {
namespace {

using dpfixup::Fixup;
using filters::OutBuf;

// Feeds every block of `split` to `f` and finishes; the output buffer is
// emptied after each block, as the program does.
std::string feed_blocks(Fixup& f, Splitter& split)
{
    OutBuf out;
    std::string got;
    std::string_view block;
    split.rewind();
    while (split.next(block)) {
        f.feed(block, out);
        got += out.view();
        out.clear();
    }
    f.finish(out);
    return got += out.view();
}

} // namespace

bool dpfixup_diff(const std::uint8_t* data, std::size_t size)
{
    Splitter split(data, size);
    // The reference: the whole input through the stages one by one.
    Fixup staged(Fixup::Path::stages);
    OutBuf out;
    staged.feed(split.body(), out);
    staged.finish(out);
    const std::string want = out.str();

    if (dpfixup::fixup(split.body()) != want)
        return false;
    if (feed_blocks(staged, split) != want)
        return false;
    // With every instruction set; the second round runs on the object the
    // first one finished.
    for (const filters::simd::Set set : filters::simd::supported()) {
        Fixup blocks(Fixup::Path::blocks, set);
        Fixup stream(Fixup::Path::stream, set);
        if (feed_blocks(blocks, split) != want || feed_blocks(blocks, split) != want ||
            feed_blocks(stream, split) != want)
            return false;
    }
    return true;
}

bool dpfixup_feed(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    Fixup f;
    OutBuf out;
    f.feed(in, out);
    f.finish(out);
    // Every line is written with a newline, the final read's too.
    return !out.empty() && out.view().back() == '\n';
}

} // namespace fuzzcheck
