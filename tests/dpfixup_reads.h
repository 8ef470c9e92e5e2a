#ifndef TESTS_DPFIXUP_READS_H
#define TESTS_DPFIXUP_READS_H

// The one way tests feed dpfixup an input as a sequence of reads.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fixup.h"
#include "outbuf.h"
#include "simd/dispatch.h"
#include "staged.h"

namespace dpfixup_test {

// What an object made of an input.
struct Fed {
    std::string out;
    // The bytes of joined text its block writer took, the final read's
    // included.
    std::size_t block_bytes = 0;
};

// The held line (Fixup's `held_line`) of a block writer that holds no
// line at a cut: every line across a cut goes on in the code that takes
// lines across cuts, which a test of the cuts would else meet only with
// lines longer than kHeldLine.
inline constexpr std::size_t kHoldNoLine = 0;

// A block writer with the algorithms of `set` that holds no line at a cut.
inline dpfixup::Fixup holding_no_line(filters::simd::Set set = filters::simd::active())
{
    return dpfixup::Fixup(set, kHoldNoLine);
}

// The bytes of joined text the block writer of `f` has taken; the staged
// reference has none.
inline std::size_t block_bytes_of(const dpfixup::Fixup& f) { return f.block_bytes(); }
inline std::size_t block_bytes_of(const dpfixup::detail::StagedLoop&) { return 0; }

// A byte no read holds once its call is over.
inline constexpr char kSpent = '\x01';

// Feeds `reads` to `f`, a Fixup or the staged reference, one by one, then
// finishes. Each read is a copy in a
// heap block of exactly its size, so that AddressSanitizer reports a look
// past its end, which in one string would land in the next read unseen;
// once its call returns the copy is overwritten and freed, as the program
// reuses its read buffer, so that a writer that kept a view of a read
// reads freed memory (and without the sanitizer, different bytes). The
// output is taken out of the buffer after each read, as the program
// writes it out.
template <class Filter>
Fed feed_reads(Filter& f, const std::vector<std::string_view>& reads)
{
    Fed fed;
    filters::OutBuf out;
    const std::size_t before = block_bytes_of(f);
    for (const std::string_view r : reads) {
        const auto copy = std::make_unique_for_overwrite<char[]>(r.size());
        std::copy(r.begin(), r.end(), copy.get());
        f.feed({copy.get(), r.size()}, out);
        std::fill_n(copy.get(), r.size(), kSpent);
        fed.out += out.view();
        out.clear();
    }
    f.finish(out);
    fed.block_bytes = block_bytes_of(f) - before;
    fed.out += out.view();
    return fed;
}

// The pieces of `in` of `size` bytes each, the last one shorter.
inline std::vector<std::string_view> even_pieces(std::string_view in, std::size_t size)
{
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < in.size(); at += size)
        pieces.push_back(in.substr(at, size));
    return pieces;
}

} // namespace dpfixup_test

#endif
