#include "fastline.h"

#include <algorithm>
#include <cstring>

#include "constants.h"
#include "digitmask.h"
#include "stages.h"

namespace dpfixup {
namespace {

// Copies n bytes. Constants are dense in generated Fortran, so the spans
// between them are short; for those, two overlapping fixed-size copies beat
// a call to memcpy.
inline void copy_span(char* dst, const char* src, std::size_t n)
{
    if (n > 16) {
        std::memcpy(dst, src, n);
    } else if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = src[i];
    }
}

// Writes the rewritten text of scan_constants() at `w`, leaving out double
// quotes when asked to.
struct WriteSink {
    std::string_view in;
    char* w;
    bool drop_quotes;

    void copy(std::size_t from, std::size_t to)
    {
        const char* p = in.data() + from;
        const char* const end = in.data() + to;
        if (!drop_quotes) [[likely]] {
            put({p, end});
            return;
        }
        copy_without_quotes(p, end);
    }
    void put(std::string_view text)
    {
        copy_span(w, text.data(), text.size());
        w += text.size();
    }

private:
    void copy_without_quotes(const char* p, const char* end)
    {
        while (p < end) {
            const auto* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
            const char* const stop = quote ? quote : end;
            put({p, stop});
            p = quote ? quote + 1 : end;
        }
    }
};

// Room the written line may need: the tab, `linecnttxt`, the text grown by
// "D0" after every constant (at most one per two characters, as in "1.")
// and the newline.
std::size_t worst_case(std::size_t text_size)
{
    return 1 + linecnttxt.size() + 2 * text_size + 1 + 1;
}

// Writes the line's text and a newline, with the tab in front of the text
// when `tab`; a marked line has it after its `linecnttxt`.
void write_text(bool tab, bool marked, std::string_view text, filters::OutBuf& out)
{
    char* const start = out.room(text.size() + 2);
    char* w = start;
    if (marked) {
        std::memcpy(w, text.data(), linecnttxt.size());
        w += linecnttxt.size();
        text.remove_prefix(linecnttxt.size());
    }
    if (tab)
        *w++ = '\t';
    std::memcpy(w, text.data(), text.size());
    w += text.size();
    *w++ = '\n';
    out.commit(static_cast<std::size_t>(w - start));
}

} // namespace

std::size_t write_line_staged(std::string_view text, std::size_t prevlen, filters::OutBuf& out,
                              LineWork& work)
{
    std::string& line = work.line;
    line.assign(text);
    rewrite_constants(line, work.scratch);
    const bool directive = is_directive(line);
    const bool tab = strip_quotes(line);
    const bool marked = mark_continuation(line, prevlen, directive);
    write_text(tab, marked, line, out);
    return counted_length(line, directive);
}

std::size_t write_line(std::string_view text, std::size_t prevlen, filters::OutBuf& out,
                       LineWork& work)
{
    const bool has_quote = work.digits.build(text);
    const bool directive = is_directive(text); // the constant stage keeps the first character
    std::size_t quotes = 0;
    if (!directive && has_quote)
        quotes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));

    if (text.size() - quotes < kMinMarkedLen) {
        // The constant stage may still lengthen it past the limit of the
        // continuation mark: run the stages one by one.
        return write_line_staged(text, prevlen, out, work);
    }

    const std::size_t first = directive ? 0 : text.find_first_not_of('"');
    const bool tab = !directive && is_name_char(static_cast<unsigned char>(text[first]));
    char* const start = out.room(worst_case(text.size()));
    char* w = start;
    // The continuation mark, then the tab: the tab counts in no length.
    if (!directive && prevlen > kMaxLineLen) {
        std::memcpy(w, linecnttxt.data(), linecnttxt.size());
        w += linecnttxt.size();
    }
    if (tab)
        *w++ = '\t';
    WriteSink sink{text, w, quotes > 0};
    detail::scan_constants(text, sink, work.digits);
    w = sink.w;
    const auto len = static_cast<std::size_t>(w - start) - (tab ? 1 : 0);
    *w++ = '\n';
    out.commit(static_cast<std::size_t>(w - start));
    return directive ? 0 : len; // a directive ends every statement
}

} // namespace dpfixup
