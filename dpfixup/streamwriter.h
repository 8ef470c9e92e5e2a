#ifndef DPFIXUP_STREAMWRITER_H
#define DPFIXUP_STREAMWRITER_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "classify.h"
#include "heldrun.h"
#include "joiner.h"
#include "layout.h"
#include "outbuf.h"
#include "rules.h"
#include "kernels.h"

namespace dpfixup::detail {

// Copies n bytes. The spans between edits are short, a constant every few
// characters; for those, two overlapping fixed-size copies beat a call.
inline void copy_short(char* dst, const char* src, std::size_t n)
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

// Writes lines of any length in bounded memory: the line loop, the join
// and the stages of stages.h as one pass over the input, which never holds
// a line whole. The input goes by in pieces cut anywhere; what the rules
// need to see before they can decide is all that is held:
//  - a carriage return or a backslash at the end of a piece, until the
//    next byte tells whether a newline follows;
//  - the six columns of a look-ahead line's margin and the blanks and tabs
//    after them, which stay in that line while its token joins the line
//    before;
//  - the point after a number and the letters after it, until a point or
//    another character tells whether they open an operator such as ".eq.";
//  - an exponent's letter, sign and digits, until the character after
//    them tells whether a kind parameter follows, which keeps the letter;
//  - the first seven characters of a line's output, which decide its
//    continuation mark and tab (layout.h).
// Only the letters after a point, an exponent's digits and the blanks of
// a margin are runs of any length; everything else is a few bytes. Those
// runs are held in pieces (heldrun.h), and when a rule lets one go its
// output is handed on and drained as it is written, so that a run takes
// its length and a constant, never a second copy. The length of a line as
// it was read, which the next line's marking needs, is a count.
//
// The constants are scanned a byte at a time at the ends of a piece, and
// in between, from the first character that ends every number to the last
// one, 64 characters at a time by the mask arithmetic of constant_masks.h:
// nothing on either side of such a character waits for the other, so the
// text between is decided as the block writer decides a line, with the
// byte-wise scan only where a rule must wait for what the next piece
// brings. Quotes go by mask there too.
//
// The output of a line is handed on when the line ends, or in pieces once
// it has grown past kHeldOutput, so that an input that breaks off leaves
// only whole lines written unless a line is long.
class StreamWriter {
public:
    // `kernels` are the vector algorithms it uses.
    explicit StreamWriter(const Kernels& kernels = detail::kernels()) : kernels_(kernels) {}

    // Output of an unfinished line kept back at most.
    static constexpr std::size_t kHeldOutput = 64 * 1024;
    // Characters whose constants are decided at a time where the text is
    // long: 32 words of 64.
    static constexpr std::size_t kWordChunk = 32 * kWordBits;

    // Takes input from the start of `in` and appends the output decided so
    // far to `out`. Takes all of `in`, or, when `until_idle`, stops after
    // the first newline that leaves the writer idle. Returns the bytes taken.
    std::size_t feed(std::string_view in, bool until_idle, filters::OutBuf& out);
    // The input has ended after what was fed: writes the rest, the final
    // read (what follows the last newline) included. The writer is then
    // ready for a new input.
    void finish(filters::OutBuf& out);

    // True at the start of a line with nothing held: the block writer may
    // take over, and start_split() be called.
    bool idle() const;
    // A split line that another writer took this far; its look-ahead comes
    // next in the input.
    void start_split(SplitLine line, filters::OutBuf& out);
    // Goes on with a line that another writer began, up to a byte that
    // ends every number (rules::is_safe()), and whose mark and tab it
    // wrote: a directive or not, and `read_len` bytes of it read. Called
    // when idle; the line's text comes next, or a split line of it.
    void continue_line(bool directive, std::size_t read_len);
    // The length of the last line written as it was read, 0 after a
    // directive: what the next line's continuation marking looks at.
    std::size_t prevlen() const { return layout_.prevlen; }
    void set_prevlen(std::size_t n) { layout_.prevlen = n; }

    // Input bytes whose constants were decided 64 characters at a time
    // since the object was made: for tests, which check that long lines
    // take that path.
    std::size_t word_bytes() const { return word_bytes_; }

private:
    // The last stage: quotes, tab, continuation mark and length, applied
    // to the output of the constant scan as it comes.
    struct Layout {
        // Starts on a piece of the line's text: its quotes go, unless the
        // line is a directive.
        void begin_piece(std::string_view s)
        {
            piece_end = s.data() + s.size();
            quote_at = find_quote(s.data());
        }
        // Appends a span of that piece, which the constant scan keeps.
        void put(std::string_view s)
        {
            if (!decided) [[unlikely]]
                take_first(s);
            if (directive || s.data() + s.size() <= quote_at) [[likely]]
                copy(s);
            else
                drop_quotes(s);
        }
        // Appends text that holds no quote: what the scan adds or held.
        void put_plain(std::string_view s)
        {
            if (!decided) [[unlikely]]
                take_first(s);
            copy(s);
        }
        // Ends the line, which was `read_len` long as it was read: writes
        // its newline and sets `prevlen`.
        void end_line(std::size_t read_len);
        // For text that the word scan writes itself, once the mark and the
        // tab are decided: room for n bytes, returned where they go; then
        // close() with the end of what was written, and, when done,
        // resume() where in the piece the scan goes on.
        bool ready_for_words() const { return decided; }
        bool keeps_quotes() const { return directive; }
        char* open(std::size_t n)
        {
            reserve(n);
            return w;
        }
        void close(char* end) { w = end; }
        void resume(const char* from) { quote_at = find_quote(from); }
        // The line's head came to another writer, which wrote the mark
        // and the tab.
        void take_over(bool is_directive)
        {
            started = decided = true;
            directive = is_directive;
        }
        // The output not yet handed on, all of it in `text` after sync().
        std::size_t size() const { return text.size() + static_cast<std::size_t>(w - base); }
        void sync();

        filters::OutBuf text;
        std::size_t prevlen = 0;

    private:
        // Takes the characters that decide the mark and the tab from `s`.
        void take_first(std::string_view& s);
        void drop_quotes(std::string_view s);
        const char* find_quote(const char* from) const
        {
            if (from == piece_end)
                return piece_end;
            const void* q = std::memchr(from, rules::kQuote, static_cast<std::size_t>(piece_end - from));
            return q ? static_cast<const char*>(q) : piece_end;
        }
        void decide();
        void copy(std::string_view s)
        {
            reserve(s.size());
            copy_short(w, s.data(), s.size());
            w += s.size();
        }
        // Room for n more bytes at `w`.
        void reserve(std::size_t n)
        {
            if (static_cast<std::size_t>(limit - w) < n) [[unlikely]]
                grow(n);
        }
        void grow(std::size_t n);

        // Room taken in `text` and not yet committed: written up to `w`.
        char* base = nullptr;
        char* w = nullptr;
        char* limit = nullptr;
        // The end of the piece being scanned, and its first quote not yet
        // passed (or its end).
        const char* piece_end = nullptr;
        const char* quote_at = nullptr;
        bool started = false;   // the line's first character has come
        bool directive = false; // the line begins with '#'
        bool decided = false;   // its mark and tab are written
        char first[kHeadChars] = {};
        std::size_t nfirst = 0; // characters in `first`
    };

    // Where the scan of a line's constants stands between pieces.
    enum class Num : unsigned char {
        seek,            // looking for a digit
        name_run,        // in the digits of a name
        run,             // in a number's first digits
        lead_run,        // in the digits after a point that opens a number
        point,           // after a number's point, among letters
        fraction,        // in the digits after a number's point
        exponent,        // just after an exponent letter, which is held
        exponent_digits, // in the exponent's digits, held with it
    };
    // Where the line loop stands.
    enum class Join : unsigned char {
        line,   // in a line's text
        margin, // in a look-ahead line's first six columns
        blanks, // in the blanks and tabs after them
        token,  // in the split token
    };

    // A piece of a read's text, and the end of a read.
    void read_text(std::string_view s);
    void end_read(bool newline);
    // The same after carriage returns before newlines are gone.
    void line_text(std::string_view s);
    void line_end(bool newline);
    // The text of the look-ahead line that stays in it, as a line of its own.
    void begin_rest();
    // The constant scan over a piece of the line's text after the join, and
    // at the end of that text.
    void scan(std::string_view s);
    void decide_point(std::string_view s, std::size_t& i, std::size_t& copied);
    void put_exponent(bool kind);
    // The scan of s[p, ...) 64 characters at a time, where s[p - 1] ends
    // every number (or p is the line's start) and the output has taken all
    // before p. Writes the output of s[p, q) and returns q, the end of the
    // last character in s that ends every number, or p when that region
    // is too short to be worth it.
    std::size_t scan_words(std::string_view s, std::size_t p);
    // Ends the line being written, which was `read_len` long as read.
    void finish_line(std::size_t read_len);
    // Appends to `out` the output decided, keeping back that of a short
    // unfinished line.
    void hand_on(filters::OutBuf& out);
    // Writes a held run from `from` on, as text that holds no quote; and
    // hands on and drains the output, once it is long, between its pieces.
    void put_held(const HeldRun& run, std::size_t from);
    void drain_long_output();

    // The line loop.
    Join join_ = Join::line;
    bool cr_ = false;        // a carriage return ended the last piece
    bool backslash_ = false; // a backslash ended the last piece of a line
    bool in_line_ = false;   // text of the current line has been scanned
    std::size_t read_len_ = 0;  // the input line being read so far, without a dropped carriage return
    std::size_t split_len_ = 0; // the split line's length as read, while its look-ahead comes
    char margin_[rules::kMarginCols] = {};
    std::size_t nmargin_ = 0;
    Kernels kernels_;
    HeldRun blanks_;         // blanks and tabs after the margin
    // The constant scan.
    Num num_ = Num::seek;
    int last1_ = -1, last2_ = -1; // the two characters before the piece, -1 for none
    std::size_t point_ = 0;       // the point in the piece, while held_ is empty
    HeldRun held_;                // the point and letters from earlier pieces
    HeldRun exponent_;            // the exponent's letter, sign and digits so far
    std::size_t word_bytes_ = 0;  // input taken by scan_words()
    // The output.
    Layout layout_;
    std::size_t line_start_ = 0;  // where the current line's output starts in layout_.text
    filters::OutBuf* out_ = nullptr; // what feed(), finish() or start_split() appends to
};

} // namespace dpfixup::detail

#endif
