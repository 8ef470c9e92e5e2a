#include "fixup.h"

namespace dpfixup {

void Fixup::feed(std::string_view in, filters::OutBuf& out)
{
    if (path_ == Path::stages) {
        staged_.feed(in, out);
        return;
    }
    while (!in.empty()) {
        if (path_ == Path::blocks && stream_.idle()) {
            // The whole lines of the block, a stretch at a time.
            const std::size_t whole = in.rfind('\n') + 1; // npos + 1 is 0
            const detail::Taken taken =
                whole > 0 ? joined_.join(in.substr(0, whole), kStretch, scans_) : detail::Taken{};
            if (taken.bytes > 0) {
                const std::span<char> text = joined_.text_in_place();
                if (!text.empty())
                    stream_.set_prevlen(
                        blocks_.write_lines(text, joined_.carried(), joined_.shifts(), stream_.prevlen(), scans_, out));
                block_bytes_ += text.size();
                if (taken.split)
                    stream_.start_split(*taken.split, out);
                in.remove_prefix(taken.bytes);
                continue;
            }
        }
        // The stream writer takes what is left, or, where the block writer
        // may take over again, up to the end of its line.
        in.remove_prefix(stream_.feed(in, path_ == Path::blocks, out));
    }
}

void Fixup::finish(filters::OutBuf& out)
{
    if (path_ == Path::stages)
        staged_.finish(out);
    else
        stream_.finish(out);
}

std::string fixup(std::string_view in)
{
    Fixup f;
    filters::OutBuf out;
    f.feed(in, out);
    f.finish(out);
    return out.str();
}

} // namespace dpfixup
