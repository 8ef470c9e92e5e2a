/*
 * Gives the vector kernels the buffers they need and commits what they wrote to the output. Both
 * entry points first grow the spread buffer, then reserve worst-case output room, run the kernel
 * and commit only the bytes between its start and returned end. Whole lines are edited in place,
 * while a line's part is first joined in a private padded copy.
 */
#include "blockwriter.h"

#include <cstring>

#include "rules.h"
#include "kernels.h"

namespace dpfixup::detail {
namespace {

using namespace rules;

// Room the output of n characters in `lines` lines may need: "D0" before
// every character, and a tab and `linecnttxt` for every line.
inline std::size_t output_room(std::size_t n, std::size_t lines)
{
    // The last term is slack: the kernel's line copy may write past a short line's end.
    return block::spread_size(n) + (1 + linecnttxt.size()) * lines + block::kCopyFirst;
}

} // namespace

// Old contents are dropped on growth, as each call fills the buffer afresh.
void BlockWriter::reserve_spread(std::size_t n)
{
    const std::size_t need = block::spread_room(n);
    if (need > cap_) {
        cap_ = need;
        spread_ = std::make_unique_for_overwrite<char[]>(cap_);
    }
}

std::size_t BlockWriter::write_lines(std::span<char> lines, std::span<const std::size_t> carried,
                                     std::span<const ReadShift> shifts, std::size_t prevlen, OpenLine& open,
                                     const Kernels& kernels, filters::OutBuf& out)
{
    reserve_spread(lines.size());
    // The line count is unknown here, so every character is taken as a newline: 3 bytes reserve 3
    // marks and tabs.
    char* const base = out.room(output_room(lines.size(), lines.size()));
    char* const end =
        kernels.write_lines(lines.data(), lines.size(), lines.size(), carried, shifts, prevlen, open, base,
                            spread_.get(), statements());
    out.commit(static_cast<std::size_t>(end - base));
    // The kernel has updated this through a reference.
    return prevlen;
}

void BlockWriter::write_open(std::string_view held, std::string_view more, std::size_t decided,
                             std::size_t prevlen, OpenLine& open, const Kernels& kernels, filters::OutBuf& out)
{
    const std::size_t n = held.size() + more.size();
    if (n + kJoinedPad > part_cap_) {
        part_cap_ = n + kJoinedPad;
        part_ = std::make_unique_for_overwrite<char[]>(part_cap_);
    }
    char* const text = part_.get();
    // An empty view may hold a null pointer, which memcpy must not get.
    if (!held.empty())
        std::memcpy(text, held.data(), held.size());
    if (!more.empty())
        std::memcpy(text + held.size(), more.data(), more.size());
    // The kernel classifies one word beyond the last, so stale bytes here could change its
    // decisions.
    std::memset(text + n, 0, kJoinedPad);
    reserve_spread(decided);
    const ReadShift none[] = {{kNoShift, 0}}; // no join in a line's part
    char* const base = out.room(output_room(decided, 1));
    // With 100 bytes joined and 64 decided, 64 are written and the other 36 only looked at.
    char* const end =
        kernels.write_lines(text, decided, n, {}, std::span(none), prevlen, open, base, spread_.get(), statements());
    out.commit(static_cast<std::size_t>(end - base));
}

} // namespace dpfixup::detail
