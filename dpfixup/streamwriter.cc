#include "streamwriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "classify.h"
#include "constant_masks.h"
#include "kernels.h"

namespace dpfixup::detail {
namespace {

using namespace rules;

constexpr std::string_view kBackslash(&kSplitMark, 1);
constexpr std::string_view kNewline = "\n";
constexpr std::string_view kCarriageReturnText(&kCarriageReturn, 1);
constexpr std::string_view kPointText(&kPoint, 1);

// Room taken from the output buffer at a time, past what a copy needs.
constexpr std::size_t kRoom = 16 * 1024;

// The word scan: the words classified and written at a time, from a copy
// in which exponent letters are rewritten in place; and the least text it
// is started for.
constexpr std::size_t kChunk = StreamWriter::kWordChunk;
constexpr std::size_t kChunkWords = kChunk / kWordBits;
constexpr std::size_t kMinWordScan = 2 * kWordBits;

// Bytes copy_span() moves at a time, which a copy may read and write past
// its end.
constexpr std::size_t kCopyStep = 32;
static_assert(kCopyStep >= kAddedExponent.size());
// An exponent letter is written as the first kExponentLetter.size()
// characters of kAddedExponent.
static_assert(kAddedExponent.starts_with(kExponentLetter));
static_assert(kWordBits >= kCopyStep, "copy_span() reads into the word after a chunk");

// Copies n bytes kCopyStep at a time, at least once: the spans between
// edits are short, a constant every few characters.
inline void copy_span(char* dst, const char* src, std::size_t n)
{
    std::memcpy(dst, src, kCopyStep);
    for (std::size_t i = kCopyStep; i < n; i += kCopyStep) [[unlikely]]
        std::memcpy(dst + i, src + i, kCopyStep);
}

// The output of n characters of a line's text at most: "D0" before each.
constexpr std::size_t text_room(std::size_t n)
{
    return (1 + kAddedExponent.size()) * n + kCopyStep;
}

// A character before the scan position, or -1 for none, after which every
// run is decided as at the start of a line.
inline bool ends_numbers(int c)
{
    return c < 0 || masks::ends_numbers(static_cast<char>(c));
}

} // namespace

// ---- the output: quotes, tab, continuation mark, length ------------------

void StreamWriter::Layout::grow(std::size_t n)
{
    sync();
    base = w = text.room(n + kRoom);
    limit = base + n + kRoom;
}

void StreamWriter::Layout::sync()
{
    text.commit(static_cast<std::size_t>(w - base));
    base = w = limit = nullptr;
}

void StreamWriter::Layout::take_first(std::string_view& s)
{
    // The first characters that stay decide the mark and the tab. The
    // constant stage keeps a line's first character, so the first one that
    // comes tells a directive, and leading quotes go.
    std::size_t i = 0;
    for (; i < s.size() && !decided; ++i) {
        const char c = s[i];
        if (!started) {
            started = true;
            directive = c == kDirective;
        }
        if (c == kQuote && !directive)
            continue;
        first[nfirst++] = c;
        if (nfirst == kHeadChars)
            decide();
    }
    s.remove_prefix(i);
}

void StreamWriter::Layout::drop_quotes(std::string_view s)
{
    while (!s.empty()) {
        if (quote_at < s.data())
            quote_at = find_quote(s.data()); // take_first() passed it
        const auto n = static_cast<std::size_t>(quote_at - s.data());
        if (n >= s.size()) {
            copy(s);
            return;
        }
        copy(s.substr(0, n));
        s.remove_prefix(n + 1);
        quote_at = find_quote(quote_at + 1);
    }
}

// The line's head has come, or the whole of a shorter line: its mark and
// tab go out in front of it.
void StreamWriter::Layout::decide()
{
    const LineLayout layout = decide_layout({Head({first, nfirst}), directive, 0}, prevlen);
    decided = true;
    if (layout.marked)
        copy(linecnttxt);
    if (layout.tab) {
        reserve(1);
        *w++ = '\t';
    }
    copy({first, nfirst});
}

void StreamWriter::Layout::end_line(std::size_t read_len)
{
    if (!decided)
        decide();
    reserve(1);
    *w++ = '\n';
    prevlen = decide_layout({Head({first, nfirst}), directive, read_len}, prevlen).prevlen;
    started = directive = decided = false;
    nfirst = 0;
}

// ---- the constant scan ---------------------------------------------------

// The rules of the constant stage, as scan_constants() of constants.h has
// them, for a text that comes in pieces. A run's fate depends on the two
// characters before it and on what follows it; all of that is bounded but
// the letters after a point, which are held until the character after
// them is known. Everything else goes to the output as soon as it is
// scanned: an edit only ever inserts after what came before it or replaces
// the character at hand.
void StreamWriter::scan(std::string_view s)
{
    in_line_ = true;
    const std::size_t n = s.size();
    layout_.begin_piece(s);
    std::size_t i = 0, copied = 0; // s[0, copied) is in the output
    auto flush = [&](std::size_t to) {
        if (to > copied)
            layout_.put(s.substr(copied, to - copied));
        copied = to;
    };
    // The input character k (1 or 2) places before s[at], -1 at the line start.
    auto before = [&](std::size_t at, std::size_t k) -> int {
        if (at >= k)
            return static_cast<unsigned char>(s[at - k]);
        return at + 1 == k ? last1_ : last2_;
    };
    std::size_t words_from = 0; // scan_words() is tried once a piece
    while (i < n) {
        switch (num_) {
        case Num::seek: {
            if (i >= words_from && n - i >= kMinWordScan) {
                // Where no run waits, long text goes 64 characters at a
                // time: from here, or after a character that ends every
                // number before the next digit.
                std::size_t p = i;
                if (!ends_numbers(before(i, 1))) {
                    while (p < n && !is_digit(s[p]) && !masks::ends_numbers(s[p]))
                        ++p;
                    p = p < n && !is_digit(s[p]) ? p + 1 : n;
                }
                if (p < n) {
                    flush(p);
                    if (layout_.ready_for_words()) {
                        words_from = n;
                        copied = i = scan_words(s, p);
                        if (i == n)
                            break;
                    }
                }
            }
            while (i < n && !is_digit(s[i]))
                ++i;
            if (i == n)
                break;
            const int p1 = before(i, 1), p2 = before(i, 2);
            const auto name = [](int c) { return c >= 0 && is_name_char(static_cast<char>(c)); };
            const auto digit = [](int c) { return c >= 0 && is_digit(static_cast<char>(c)); };
            if (p1 == kPoint && !name(p2) && !digit(p2))
                num_ = Num::lead_run; // ".25": the point opens the number
            else if (name(p1))
                num_ = Num::name_run; // "b12"
            else
                num_ = Num::run;
            ++i;
            break;
        }
        case Num::name_run:
            while (i < n && is_digit(s[i]))
                ++i;
            if (i < n)
                num_ = Num::seek;
            break;
        case Num::exponent_digits: {
            const std::size_t from = i;
            while (i < n && is_digit(s[i]))
                ++i;
            exponent_.append(s.substr(from, i - from));
            copied = i;
            if (i < n) {
                put_exponent(s[i] == kKindMark);
                num_ = Num::seek;
            }
            break;
        }
        case Num::run:
            while (i < n && is_digit(s[i]))
                ++i;
            if (i == n)
                break;
            if (s[i] == kPoint) {
                if (i + 1 < n && is_digit(s[i + 1])) {
                    i += 2; // "1.5": the point has a fraction
                    num_ = Num::fraction;
                } else {
                    num_ = Num::point;
                    point_ = i++;
                }
            } else if (is_exponent_letter(s[i])) {
                flush(i);
                exponent_.assign(s[i]);
                copied = ++i;
                num_ = Num::exponent;
            } else {
                ++i; // an integer; the character after it is no digit
                num_ = Num::seek;
            }
            break;
        case Num::lead_run:
        case Num::fraction:
            while (i < n && is_digit(s[i]))
                ++i;
            if (i == n)
                break;
            flush(i);
            if (is_exponent_letter(s[i])) {
                exponent_.assign(s[i]);
                copied = ++i;
                num_ = Num::exponent;
            } else {
                if (s[i] != kKindMark)
                    layout_.put_plain(kAddedExponent);
                num_ = Num::seek;
            }
            break;
        case Num::exponent:
            // The exponent's own sign and digits are passed over, no more;
            // they are held with the letter until what follows them shows.
            if (is_sign(s[i])) {
                exponent_.push_back(s[i]);
                copied = ++i;
            }
            num_ = Num::exponent_digits;
            break;
        case Num::point:
            while (i < n && is_letter(s[i]))
                ++i;
            if (i < n)
                decide_point(s, i, copied);
            break;
        }
    }
    if (num_ == Num::point) {
        // The point and the letters after it wait for what follows.
        if (held_.empty()) {
            flush(point_);
            held_.assign(s.substr(point_));
        } else {
            held_.append(s); // letters only: nothing of s went out
        }
    } else {
        flush(n);
    }
    if (n >= 2) {
        last2_ = static_cast<unsigned char>(s[n - 2]);
        last1_ = static_cast<unsigned char>(s[n - 1]);
    } else if (n == 1) {
        last2_ = last1_;
        last1_ = static_cast<unsigned char>(s[0]);
    }
}

std::size_t StreamWriter::scan_words(std::string_view s, std::size_t p)
{
    // Nothing before the last character that ends every number waits for
    // what comes after it.
    std::size_t q = s.size();
    while (q > p && !masks::ends_numbers(s[q - 1]))
        --q;
    if (q - p < kMinWordScan)
        return p;
    word_bytes_ += q - p;
    const std::string_view text = s.substr(0, q); // as far as an operator test looks
    const Kernels& set = kernels_;
    const masks::Word quotes_go = layout_.keeps_quotes() ? 0 : ~masks::Word{0};
    masks::Carry carry; // zero: s[p - 1] ends every number
    // The chunk and the word after it, for the operator test and the
    // copies that read past an edit; NUL, which ends numbers, past q. A
    // chunk that q is further away from is read where it stands.
    char last[kChunk + kWordBits];
    WordClasses classes[kChunkWords + 1];
    for (std::size_t at = p; at < q; at += kChunk) {
        const std::size_t len = std::min(kChunk, q - at);
        const char* chunk = s.data() + at;
        if (q - at < kChunk + kWordBits) {
            const std::size_t have = std::min(len + kWordBits, q - at);
            std::memcpy(last, chunk, have);
            std::memset(last + have, 0, sizeof last - have);
            chunk = last;
        }
        const std::size_t words = (len + kWordBits - 1) / kWordBits;
        set.classify(chunk, words + 1, classes);

        char* w = layout_.open(text_room(len));
        std::size_t copied = 0; // chunk[0, copied) is written
        for (std::size_t k = 0; k < words; ++k) {
            const WordClasses& c = classes[k];
            const std::size_t word = at + k * kWordBits;
            masks::Edits e = masks::decide(c, masks::maybe_operator(c, classes[k + 1]), carry, text, word);
            if (masks::kinds_near(c, classes[k + 1])) [[unlikely]]
                e = masks::keep_kinds(c, e, text, word);
            // Past q the copy holds NUL, which is no quote, and no number
            // reaches it: s[q - 1] ends every number, and "D0" goes before
            // it at the latest. An exponent letter becomes the first
            // character of "D0" in place of itself; "D0" goes in front of a
            // number's end; a quote goes.
            const masks::Word added = e.added, letters = e.exponent_letters, quotes = c.quote & quotes_go;
            for (masks::Word todo = added | letters | quotes; todo; todo &= todo - 1) {
                const auto bit = static_cast<std::size_t>(__builtin_ctzll(todo));
                const std::size_t at_edit = k * kWordBits + bit;
                copy_span(w, chunk + copied, at_edit - copied);
                w += at_edit - copied;
                const std::size_t letter = (letters >> bit) & 1;
                std::memcpy(w, kAddedExponent.data(), kAddedExponent.size());
                w += kAddedExponent.size() * ((added >> bit) & 1) + kExponentLetter.size() * letter;
                copied = at_edit + ((quotes >> bit) & 1) + letter;
            }
        }
        copy_span(w, chunk + copied, len - copied);
        w += len - copied;
        layout_.close(w);
    }
    layout_.resume(s.data() + q);
    return q;
}

// The character s[i] after a number's point and the letters after it
// tells what the point is. Letters, then another point, open an operator
// such as ".eq.": the number is an integer, and the scan goes on at the
// second point. Otherwise it is a decimal point: digits after it are the
// fraction; an exponent letter right after it is held, for what follows
// its exponent to decide; a kind parameter right after it leaves it as it
// stands; anything else gets "D0" in front. Sets where the scan goes on.
void StreamWriter::decide_point(std::string_view s, std::size_t& i, std::size_t& copied)
{
    const bool held = !held_.empty();
    const std::size_t letters = held ? held_.size() - 1 + i : i - point_ - 1;
    num_ = Num::seek;
    if (s[i] == kPoint && letters > 0) {
        // An operator: the held text goes out as it is; the rest of it in s
        // goes with the text after it.
        put_held(held_, 0);
        held_.clear();
        return;
    }
    // A decimal point. The letters after it, if any, start at s[q].
    std::size_t q = 0;
    if (held) {
        layout_.put_plain(kPointText); // held_[0]
        if (held_.size() > 1) {
            // The first letter is held: edit it, and scan the letters of s
            // again from their start, where nothing of s has gone out.
            // A letter after the first ends its exponent: no kind
            // parameter follows it.
            const bool exponent = is_exponent_letter(held_[1]);
            if (exponent && held_.size() == 2) {
                exponent_.assign(held_[1]);
                num_ = Num::exponent;
            } else {
                layout_.put_plain(exponent ? kExponentLetter : kAddedExponent);
                put_held(held_, exponent ? 2 : 1);
            }
            held_.clear();
            i = 0;
            return;
        }
        held_.clear();
    } else {
        q = point_ + 1;
        layout_.put(s.substr(copied, q - copied));
        copied = q;
    }
    if (letters == 0 && is_digit(s[i])) {
        num_ = Num::fraction; // i == q
    } else if (letters > 0 && is_exponent_letter(s[q])) {
        exponent_.assign(s[q]);
        copied = i = q + 1;
        num_ = Num::exponent;
    } else {
        if (letters > 0 || s[i] != kKindMark)
            layout_.put_plain(kAddedExponent);
        i = q; // the letters are scanned again, as text
    }
}

// Writes the held exponent: its letter becomes 'D' unless a kind parameter
// follows it.
void StreamWriter::put_exponent(bool kind)
{
    const char letter = exponent_[0];
    layout_.put_plain(kind ? std::string_view(&letter, 1) : kExponentLetter);
    put_held(exponent_, 1);
    exponent_.clear();
}

void StreamWriter::finish_line(std::size_t read_len)
{
    switch (num_) {
    case Num::lead_run:
    case Num::fraction:
        layout_.put_plain(kAddedExponent);
        break;
    case Num::exponent:
    case Num::exponent_digits:
        put_exponent(false);
        break;
    case Num::point:
        // No point after the letters: a decimal point.
        layout_.put_plain(kPointText); // held_[0]
        if (held_.size() >= 2 && is_exponent_letter(held_[1])) {
            layout_.put_plain(kExponentLetter);
            put_held(held_, 2);
        } else {
            layout_.put_plain(kAddedExponent);
            put_held(held_, 1);
        }
        break;
    default:
        break;
    }
    num_ = Num::seek;
    held_.clear();
    last1_ = last2_ = -1;
    layout_.end_line(read_len);
    in_line_ = false;
    line_start_ = layout_.size();
}

// ---- the line loop and the join ------------------------------------------

std::size_t StreamWriter::feed(std::string_view in, bool until_idle, filters::OutBuf& out)
{
    out_ = &out;
    std::size_t taken = 0;
    while (taken < in.size()) {
        const std::string_view rest = in.substr(taken);
        const void* nl = std::memchr(rest.data(), '\n', rest.size());
        if (!nl) {
            read_text(rest);
            taken = in.size();
            break;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - rest.data());
        read_text(rest.substr(0, n));
        end_read(true);
        taken += n + 1;
        if (until_idle && idle())
            break;
    }
    hand_on(out);
    return taken;
}

void StreamWriter::finish(filters::OutBuf& out)
{
    out_ = &out;
    end_read(false); // the final read
    hand_on(out);
    layout_.prevlen = 0;
}

bool StreamWriter::idle() const
{
    return join_ == Join::line && !in_line_ && !cr_ && !backslash_;
}

void StreamWriter::start_split(SplitLine line, filters::OutBuf& out)
{
    out_ = &out;
    scan(line.text);
    split_len_ = line.read_len;
    join_ = Join::margin;
    nmargin_ = 0;
    hand_on(out);
}

void StreamWriter::continue_line(bool directive, std::size_t read_len)
{
    // The scan stands as at a line's start: nothing of the rules looks
    // back across the byte the other writer stopped after.
    layout_.take_over(directive);
    in_line_ = true;
    read_len_ = read_len;
}

// A carriage return right before a newline goes; one at the end of a
// piece waits for the next byte.
void StreamWriter::read_text(std::string_view s)
{
    if (s.empty())
        return;
    if (cr_) {
        cr_ = false;
        ++read_len_;
        line_text(kCarriageReturnText);
    }
    if (s.back() == kCarriageReturn) {
        cr_ = true;
        s.remove_suffix(1);
    }
    read_len_ += s.size();
    line_text(s);
}

void StreamWriter::end_read(bool newline)
{
    if (cr_ && !newline) {
        ++read_len_;
        line_text(kCarriageReturnText);
    }
    cr_ = false;
    line_end(newline);
    read_len_ = 0;
}

void StreamWriter::line_text(std::string_view s)
{
    while (!s.empty()) {
        switch (join_) {
        case Join::line:
            // A backslash that ends the piece may be the split mark.
            if (backslash_) {
                backslash_ = false;
                scan(kBackslash);
            }
            if (s.back() == kSplitMark) {
                backslash_ = true;
                s.remove_suffix(1);
            }
            scan(s);
            return;
        case Join::margin: {
            const std::size_t n = std::min(kMarginCols - nmargin_, s.size());
            std::memcpy(margin_ + nmargin_, s.data(), n);
            nmargin_ += n;
            s.remove_prefix(n);
            if (nmargin_ == kMarginCols) {
                join_ = Join::blanks;
                blanks_.clear();
            }
            break;
        }
        case Join::blanks: {
            std::size_t n = 0;
            while (n < s.size() && is_blank(s[n]))
                ++n;
            blanks_.append(s.substr(0, n));
            s.remove_prefix(n);
            if (!s.empty())
                join_ = Join::token;
            break;
        }
        case Join::token: {
            std::size_t n = 0;
            while (n < s.size() && !ends_token(s[n]))
                ++n;
            scan(s.substr(0, n)); // the token joins the split line
            s.remove_prefix(n);
            if (!s.empty()) {
                // The token ends here; the look-ahead line goes on as a
                // line of its own.
                finish_line(split_len_);
                begin_rest();
                join_ = Join::line;
            }
            break;
        }
        }
    }
}

void StreamWriter::line_end(bool newline)
{
    switch (join_) {
    case Join::line:
        if (backslash_) {
            backslash_ = false;
            if (newline) {
                join_ = Join::margin; // split: the look-ahead line comes next
                nmargin_ = 0;
                split_len_ = read_len_;
                return;
            }
            scan(kBackslash);
        }
        finish_line(read_len_);
        return;
    case Join::margin: {
        // Fewer than six characters: no continuation line. The split line
        // keeps its backslash, and the look-ahead is a line like any other.
        scan(kBackslash);
        finish_line(split_len_);
        char text[kMarginCols];
        const std::size_t n = nmargin_;
        std::memcpy(text, margin_, n);
        join_ = Join::line;
        line_text({text, n});
        line_end(newline);
        return;
    }
    case Join::blanks:
    case Join::token:
        // The token runs to the end of the look-ahead line, its newline
        // included; what stays of that line is its margin and blanks.
        if (newline)
            scan(kNewline);
        finish_line(split_len_);
        begin_rest();
        finish_line(read_len_);
        join_ = Join::line;
        return;
    }
}

void StreamWriter::begin_rest()
{
    scan({margin_, kMarginCols});
    blanks_.for_each_piece(0, [&](std::string_view piece) {
        scan(piece);
        drain_long_output();
    });
    blanks_.clear();
}

void StreamWriter::hand_on(filters::OutBuf& out)
{
    layout_.sync();
    filters::OutBuf& text = layout_.text;
    const std::size_t open = in_line_ ? text.size() - line_start_ : 0;
    const std::size_t keep = open <= kHeldOutput ? open : 0;
    const std::size_t done = text.size() - keep;
    line_start_ = 0;
    if (done == 0)
        return;
    out.append(text.view().substr(0, done));
    // The kept output moves to the front; room(0) is the end of the text.
    char* const base = text.room(0) - text.size();
    std::memmove(base, base + done, keep);
    text.clear();
    text.commit(keep);
}

void StreamWriter::put_held(const HeldRun& run, std::size_t from)
{
    run.for_each_piece(from, [&](std::string_view piece) {
        layout_.put_plain(piece);
        drain_long_output();
    });
}

// A run let go makes output as long as itself before the feed returns: it
// goes on in pieces, so that neither the line's output nor `out` ever
// holds a copy of it whole besides the run.
void StreamWriter::drain_long_output()
{
    if (layout_.size() <= kHeldOutput)
        return;
    hand_on(*out_);
    out_->drain();
}

} // namespace dpfixup::detail
