#include "checks.h"
#include "../dpfixup_reads.h"
#include "fixup.h"

#include <string>
#include <string_view>
#include <vector>

namespace fuzzcheck {
namespace {

using dpfixup::Fixup;
using filters::OutBuf;

// Feeds every block of `split` to `f` and finishes. The blocks are taken
// as places of the body, since the splitter's copy of one lasts until the
// next; feed_reads() copies each again.
template <class Filter>
std::string feed_blocks(Filter& f, Splitter& split)
{
    std::vector<std::string_view> blocks;
    std::string_view block;
    std::size_t at = 0;
    split.rewind();
    while (split.next(block)) {
        blocks.push_back(split.body().substr(at, block.size()));
        at += block.size();
    }
    return dpfixup_test::feed_reads(f, blocks).out;
}

} // namespace

bool dpfixup_diff(const std::uint8_t* data, std::size_t size)
{
    Splitter split(data, size);
    // The reference: the whole input through the stages one by one.
    dpfixup::detail::StagedLoop staged;
    OutBuf out;
    staged.feed(split.body(), out);
    staged.finish(out);
    const std::string want = out.str();

    if (dpfixup::fixup(split.body()) != want)
        return false;
    if (feed_blocks(staged, split) != want)
        return false;
    // With every instruction set; the second round runs on the object the
    // first one finished. Also holding no line at a cut, which leaves
    // every line across a cut to the code that takes them.
    for (const filters::simd::Set set : filters::simd::supported()) {
        Fixup blocks(set);
        Fixup holding_none = dpfixup_test::holding_no_line(set);
        if (feed_blocks(blocks, split) != want || feed_blocks(blocks, split) != want ||
            feed_blocks(holding_none, split) != want || feed_blocks(holding_none, split) != want)
            return false;
    }
    // The same reading each statement whole with its continuation lines.
    dpfixup::detail::StagedLoop statements(dpfixup::Reading::statements);
    OutBuf whole;
    statements.feed(split.body(), whole);
    statements.finish(whole);
    for (const filters::simd::Set set : filters::simd::supported()) {
        Fixup blocks(set);
        Fixup holding_none = dpfixup_test::holding_no_line(set);
        blocks.set_reading(dpfixup::Reading::statements);
        holding_none.set_reading(dpfixup::Reading::statements);
        if (feed_blocks(blocks, split) != whole.view() || feed_blocks(blocks, split) != whole.view() ||
            feed_blocks(holding_none, split) != whole.view() || feed_blocks(holding_none, split) != whole.view())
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
