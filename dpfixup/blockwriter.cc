#include "blockwriter.h"

#include "rules.h"
#include "scans.h"

namespace dpfixup::detail {
namespace {

using namespace rules;

// Room the output of n characters of lines may need: "D0" before every
// character, and a tab and `linecnttxt` for every line.
inline std::size_t worst_case(std::size_t n)
{
    return block::spread_size(n) + (1 + linecnttxt.size()) * n + block::kCopyFirst;
}

} // namespace

std::size_t BlockWriter::write_lines(std::span<char> lines, std::span<const std::size_t> carried,
                                     std::span<const ReadShift> shifts, std::size_t prevlen, const Scans& scans,
                                     filters::OutBuf& out)
{
    const std::size_t need = block::spread_room(lines.size());
    if (need > cap_) {
        cap_ = need;
        spread_ = std::make_unique_for_overwrite<char[]>(cap_);
    }
    char* const base = out.room(worst_case(lines.size()));
    char* const end = scans.write_lines(lines.data(), lines.size(), carried, shifts, prevlen, base, spread_.get());
    out.commit(static_cast<std::size_t>(end - base));
    return prevlen;
}

} // namespace dpfixup::detail
