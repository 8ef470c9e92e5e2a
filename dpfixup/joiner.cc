#include "joiner.h"

#include <algorithm>
#include <cstring>

#include "kernels.h"

namespace dpfixup::detail {

void Joined::reserve(std::size_t n)
{
    if (n + kJoinedPad <= cap_)
        return;
    cap_ = n + kJoinedPad;
    buf_ = std::make_unique_for_overwrite<char[]>(cap_);
    carried_ = std::make_unique_for_overwrite<std::size_t[]>(join::carried_room(cap_));
    shifts_ = std::make_unique_for_overwrite<ReadShift[]>(join::shift_room(cap_) + 2);
}

Taken Joined::join(std::string_view in, std::size_t limit, const Kernels& kernels, std::ptrdiff_t first_shift,
                   bool ends_input)
{
    size_ = 0;
    carried_count_ = 0;
    shift_count_ = 0;
    // The text never grows: a join puts the token and a newline in the
    // place of the backslash, the newline and the token; one whose token
    // carries its newline writes that in the token's line too, and the
    // look-ahead's margin then ends at the newline the input has after it.
    reserve(in.size());

    // Whole lines up to the one that reaches `limit`.
    if (in.empty())
        return give_back(0, 0);
    const std::size_t last_nl = in.size() - 1;
    std::size_t region = in.size();
    if (limit < last_nl) {
        const void* nl = std::memchr(in.data() + limit, '\n', last_nl - limit);
        if (nl)
            region = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
    }
    // The first line's shift, if any, comes first: it is at the start.
    const std::size_t first = first_shift != 0;
    shifts_[0] = {0, first_shift};
    const Joining j = kernels.join_lines(in, region, buf_.get(), carried_.get(), shifts_.get() + first, ends_input);
    size_ = j.size;
    carried_count_ = j.carried;
    shift_count_ = j.shifts + first;
    if (j.split_nl == std::string_view::npos)
        return give_back(j.pos, size_);

    // The split line, as the joins before it left it, waits there for its
    // look-ahead. A carried newline is followed by its line's own, so the
    // split line holds none.
    const std::string_view joined(buf_.get(), size_);
    const std::size_t start = joined.rfind('\n') + 1; // npos + 1 is 0
    split_.assign(joined.substr(start));
    // Its length as read: that of its text here, the backslash included,
    // and the token that a join before moved out of it, if it is the rest
    // of a look-ahead line. Those shifts are the last listed.
    std::size_t read_len = split_.size();
    for (; shift_count_ > 0 && shifts_[shift_count_ - 1].at >= start; --shift_count_)
        read_len += static_cast<std::size_t>(shifts_[shift_count_ - 1].by);
    split_.pop_back(); // the backslash
    Taken taken = give_back(j.split_nl + 1, start);
    taken.split = SplitLine{split_, read_len};
    return taken;
}

Taken Joined::give_back(std::size_t taken, std::size_t size)
{
    size_ = size;
    std::memset(buf_.get() + size_, 0, kJoinedPad);
    shifts_[shift_count_] = {kNoShift, 0};
    return {taken, std::nullopt};
}

} // namespace dpfixup::detail
