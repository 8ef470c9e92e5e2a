#include "stages.h"

#include <algorithm>

#include "constants.h"

namespace dpfixup {
namespace {

using rules::blanks;
using rules::tokenends;
constexpr char kSplit[] = {rules::kSplitMark, '\n'};
constexpr std::string_view split(kSplit, 2);

// The end of the run of characters from `set` that starts at `pos`.
std::size_t skip(std::string_view s, std::size_t pos, std::string_view set)
{
    return std::min(s.find_first_not_of(set, pos), s.size());
}

// Collects the rewritten line of scan_constants() in a string.
struct AppendSink {
    std::string_view in;
    std::string& out;
    bool changed = false;

    void copy(std::size_t from, std::size_t to) { out.append(in, from, to - from); }
    void put(std::string_view text)
    {
        out.append(text);
        changed = true;
    }
};

} // namespace

bool ends_in_split(std::string_view line) { return line.ends_with(split); }

bool join_split(std::string& line, std::string& lookahead)
{
    const std::size_t len = lookahead.size() - (lookahead.ends_with('\n') ? 1 : 0);
    if (len < kMarginCols) {
        line.pop_back();
        return false;
    }
    const std::size_t start = skip(lookahead, kMarginCols, blanks);
    const std::size_t end = std::min(lookahead.find_first_of(tokenends, start), lookahead.size());
    line.resize(line.size() - split.size());
    line.append(lookahead, start, end - start);
    lookahead.erase(start, end - start);
    return true;
}

void drop_newline(std::string& line)
{
    if (line.ends_with('\n'))
        line.pop_back();
}

// One left-to-right scan; the result is built in `scratch`, then the
// buffers are swapped.
void rewrite_constants(std::string& line, std::string& scratch)
{
    scratch.clear();
    AppendSink sink{line, scratch};
    detail::scan_constants(line, sink);
    if (sink.changed)
        line.swap(scratch);
}

void strip_quotes(std::string& line)
{
    if (!is_directive(line))
        std::erase(line, rules::kQuote);
}

} // namespace dpfixup
