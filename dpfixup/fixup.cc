#include "fixup.h"

#include <algorithm>
#include <cstring>

#include "constants.h"
#include "rules.h"
#include "stages.h"

namespace dpfixup {

namespace {

// One past the last safe byte of `s`, or 0 when it has none.
std::size_t after_last_safe(std::string_view s)
{
    for (std::size_t i = s.size(); i > 0; --i)
        if (rules::is_safe(s[i - 1]))
            return i;
    return 0;
}

// True when the start `s` of a line makes at least its head of output:
// the constant stage only puts text in and rewrites letters, and the
// quotes go unless the line is a directive.
bool holds_head(std::string_view s)
{
    const bool directive = is_directive(s);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.size() && kept < kHeadChars; ++i)
        kept += directive || s[i] != rules::kQuote;
    return kept == kHeadChars;
}

// What a line across a cut is held to at least, however short the held
// line: its head, and the two words that write_decided() needs to decide
// one.
constexpr std::size_t kLeastHeld = 2 * detail::kWordBits;

// Takes out of `s` each quote that follows another, which the rules take
// alike and the output drops; returns how many went.
std::size_t drop_doubled_quotes(std::string& s)
{
    const std::size_t before = s.size();
    const auto doubled = [](char a, char b) { return a == rules::kQuote && b == rules::kQuote; };
    s.erase(std::unique(s.begin(), s.end(), doubled), s.end());
    return before - s.size();
}

// The bytes of a part of a line that may be written now, the first
// undecided character of which is at `undecided`: the words before its
// word, for the rules' state to go on from a word's start.
std::size_t words_before(std::size_t undecided) { return undecided / detail::kWordBits * detail::kWordBits; }

// True when `c` goes on with a run of the kind `run`.
bool goes_on_with(char c, Fixup::Run run)
{
    switch (run) {
    case Fixup::Run::letters:
        return rules::is_letter(c);
    case Fixup::Run::digits:
        return rules::is_digit(c);
    }
    return false;
}

} // namespace

void Fixup::feed(std::string_view in, filters::OutBuf& out)
{
    if (reading_ == Reading::lines) {
        feed_lines(in, out);
        return;
    }
    // The input goes on with what is held, if anything; pending_from_ is
    // set in the text taken from, before what was taken goes.
    const bool held = !pending_.empty();
    if (held)
        pending_.append(in);
    const std::size_t taken = take_statements(held ? pending_ : in, pending_from_, out);
    if (held)
        pending_.erase(0, taken);
    else
        pending_.assign(in.substr(taken));
    pending_from_ -= std::min(pending_from_, taken);
}

std::size_t Fixup::take_statements(std::string_view in, std::size_t from, filters::OutBuf& out)
{
    const detail::OpenStart* open = open_start_ ? &*open_start_ : nullptr;
    const std::size_t last = detail::last_statement_cut(in, from, open);
    // A stretch at a time, each ending at the first cut past kStretch.
    std::size_t done = 0;
    while (done < last) {
        std::size_t end = last;
        if (last - done > kStretch)
            end = std::min(last, detail::next_statement_cut(in, done + kStretch, done == 0 ? open : nullptr));
        feed_lines(in.substr(done, end - done), out);
        done = end;
    }
    if (last > 0)
        open_start_.reset();
    // A long line across the cut goes in parts, each up to a byte after
    // which no rule of its statement reads on.
    const std::string_view rest = in.substr(last);
    if (rest.find('\n') != std::string_view::npos) {
        pending_from_ = detail::last_line_start(in);
        return last;
    }
    pending_from_ = 0;
    std::size_t taken = last;
    if (!open_start_ && rest.size() > std::max(held_line_, kLeastHeld)) {
        // Its role is told by its start, once that holds its head and a
        // character that is neither a blank nor a quote (which the role
        // does not see): the block writer tells it from the part alone.
        const LineRole role = line_role(rest, prevlen_);
        const std::size_t part = detail::statement_part(rest, role, kStretch);
        const auto told = [](char c) { return !rules::is_blank(c) && c != rules::kQuote; };
        const std::string_view start = rest.substr(0, part);
        if (part > 0 && holds_head(start) && std::any_of(start.begin(), start.end(), told)) {
            open_start_ = detail::OpenStart{role, part, is_directive(rest)};
            feed_lines(rest.substr(0, part), out);
            taken += part;
        }
    }
    while (open_start_) {
        const std::size_t part =
            detail::statement_part(in.substr(taken), {open_start_->role.role, 0}, kStretch);
        if (part == 0)
            break;
        feed_lines(in.substr(taken, part), out);
        open_start_->taken += part;
        taken += part;
    }
    return taken;
}

void Fixup::feed_lines(std::string_view in, filters::OutBuf& out)
{
    while (!in.empty()) {
        if (!waiting_.empty()) {
            in.remove_prefix(go_on_waiting(in, out));
            continue;
        }
        if (held_.empty() && !open_.open) {
            in.remove_prefix(take(in, 0, out));
            continue;
        }
        // What is held goes on to the next line end: the end of its line,
        // or that of a split line's look-ahead. Reading statements, the
        // lines after it go with it too, up to a cut.
        const std::size_t nl = reading_ == Reading::statements ? in.rfind('\n') : in.find('\n');
        if (nl == std::string_view::npos && !held_split_) {
            hold_open(in, out);
            return;
        }
        const std::size_t more = nl == std::string_view::npos ? in.size() : nl + 1;
        held_.append(in.substr(0, more));
        in.remove_prefix(more);
        if (nl == std::string_view::npos) {
            // A split line's look-ahead goes on past the read: once it is
            // long and its token has ended, the two are joined, and the
            // look-ahead goes on as the open line; while it is in the
            // blanks before its token, those wait apart.
            if (held_.size() > std::max(held_line_, kLeastHeld) && held_.size() >= retry_at_ &&
                !join_split(false, out))
                retry_at_ = 2 * held_.size();
            return;
        }
        if (!blanks_.empty()) {
            join_split(true, out);
            continue;
        }
        // Whole lines now, put through as if they had come in one block;
        // the first goes on with the open line, if any.
        put_held_lines(out);
    }
}

std::size_t Fixup::take(std::string_view in, std::ptrdiff_t first_shift, filters::OutBuf& out)
{
    const std::size_t whole = in.rfind('\n') + 1; // npos + 1 is 0
    if (whole > 0)
        return write_blocks(in.substr(0, whole), first_shift, out);
    // The start of a line, whose end is still to come.
    hold_open(in, out);
    return in.size();
}

std::ptrdiff_t Fixup::held_shift() const
{
    if (held_split_)
        return static_cast<std::ptrdiff_t>(split_read_len_) - static_cast<std::ptrdiff_t>(split_len_ + 1);
    return static_cast<std::ptrdiff_t>(open_read_ + extra_read_);
}

void Fixup::hold_open(std::string_view more, filters::OutBuf& out)
{
    // A line held whole so far, for want of a safe byte or of its head,
    // is looked at again once a safe byte comes.
    std::string whole;
    if (!open_.open && !held_.empty() && after_last_safe(more) != 0) {
        whole = std::move(held_);
        whole.append(more);
        held_.clear();
        more = whole;
    }
    // What is held before `more` has no safe byte, or `more` has none.
    // The line goes up to its last one, a stretch at a time where it has
    // one in each.
    for (;;) {
        const std::size_t stretch = kStretch > held_.size() ? kStretch - held_.size() : 0;
        std::size_t cut = after_last_safe(more.substr(0, stretch));
        if (cut == 0 && more.size() > stretch)
            cut = after_last_safe(more);
        if (cut == 0 || (!open_.open && !holds_head(more.substr(0, cut))))
            break;
        write_part(more.substr(0, cut), out);
        more.remove_prefix(cut);
    }
    if (const std::size_t n = held_.size() + more.size(); n > std::max(held_line_, kLeastHeld) && n >= retry_at_) {
        if (write_decided(more, out))
            return;
    }
    held_.append(more);
}

bool Fixup::write_decided(std::string_view more, filters::OutBuf& out)
{
    std::string part = held_;
    part.append(more);
    const std::size_t undecided = detail::first_undecided(part);
    const std::size_t decided = words_before(undecided);
    const Run run = part[undecided] == rules::kPoint ? Run::letters : Run::digits;
    if (decided == 0 && goes_on_with(part.back(), run)) {
        // The part is held back for the run it ends in, the letters after a
        // point or an exponent's digits, which goes on for more than a word:
        // the line waits for its end.
        waiting_run_ = run;
        waiting_.assign(part);
        held_.clear();
        return true;
    }
    if (decided > 0 && !open_.open && !holds_head(std::string_view(part).substr(0, decided))) {
        // No head yet, for the quotes that go (a directive, which keeps
        // them, has its head in its first characters): the line's start is
        // held with a single quote for each run of them, which the rules
        // take alike and the output drops, and only their count.
        squeeze_quotes(part);
        held_ = std::move(part);
        retry_at_ = 2 * held_.size();
        return true;
    }
    if (decided == 0) {
        // Such a run with a backslash after it, which a split line's
        // look-ahead may go on with: the part is held, and looked at again
        // once it has doubled, so that a long one is looked at a bounded
        // number of times for each of its bytes.
        retry_at_ = 2 * part.size();
        return false;
    }
    held_ = std::move(part);
    write_part({}, out, decided);
    retry_at_ = 0;
    return true;
}

void Fixup::squeeze_quotes(std::string& part)
{
    const std::size_t dropped = drop_doubled_quotes(part);
    extra_read_ += dropped;
    block_bytes_ += dropped;
}

std::size_t Fixup::go_on_waiting(std::string_view in, filters::OutBuf& out)
{
    std::size_t n = 0;
    while (n < in.size() && goes_on_with(in[n], waiting_run_))
        ++n;
    waiting_.append(in.substr(0, n));
    if (n == in.size())
        return n;
    if (in[n] == rules::kSplitMark) {
        // The run may go on in the look-ahead of a split line: it is held
        // whole, as any part of a line, until its line ends.
        waiting_.append_to(held_, 0, waiting_.size());
        waiting_.clear();
        return n;
    }
    push_waiting(in.substr(n), out);
    return n;
}

void Fixup::push_waiting(std::string_view after, filters::OutBuf& out)
{
    // The run has ended, at the end of waiting_: its stretches are written
    // one at a time, each with what follows the run after it, for the
    // rules to look on to. The rest of the run in between is more of the
    // same characters, letters after a point or digits, which the rules
    // look over alike.
    const std::size_t size = waiting_.size();
    std::size_t from = 0;
    std::string text;
    for (; size - from > kStretch; from += kStretch) {
        text.clear();
        waiting_.append_to(text, from, from + kStretch);
        text.append(after.substr(0, detail::kWordBits));
        held_ = text;
        write_part({}, out, kStretch);
        held_.clear();
        out.drain();
    }
    waiting_.append_to(held_, from, size);
    waiting_.clear();
}

void Fixup::write_part(std::string_view more, filters::OutBuf& out, std::size_t decided)
{
    const std::size_t n = std::min(held_.size() + more.size(), decided);
    // Kept back while the line's output is short and none of it has gone
    // on; past that, it goes on as it comes.
    const bool kept_whole = open_read_ == 0 || !open_out_.empty();
    const bool keep = kept_whole && open_out_.size() + n <= kKeptOutput;
    if (!keep)
        release_output(out);
    blocks_.write_open(held_, more, n, prevlen_, open_, kernels_, keep ? open_out_ : out);
    if (open_out_.size() > kKeptOutput)
        release_output(out);
    block_bytes_ += n;
    open_read_ += n + extra_read_;
    extra_read_ = 0;
    if (n < held_.size() + more.size()) {
        held_.append(more); // the undecided rest is the start of the next part
        held_.erase(0, n);
    } else {
        held_.clear();
    }
}

void Fixup::release_output(filters::OutBuf& out)
{
    if (open_out_.empty())
        return;
    out.append(open_out_.view());
    open_out_.clear();
}

std::size_t Fixup::write_blocks(std::string_view lines, std::ptrdiff_t first_shift, filters::OutBuf& out,
                                bool ends_input)
{
    release_output(out);
    std::size_t done = 0;
    while (done < lines.size()) {
        const detail::Taken taken = joined_.join(lines.substr(done), stretch(), kernels_, first_shift, ends_input);
        first_shift = 0;
        const std::span<char> text = joined_.text_in_place();
        if (!text.empty()) {
            prevlen_ =
                blocks_.write_lines(text, joined_.carried(), joined_.shifts(), prevlen_, open_, kernels_, out);
            open_read_ = 0;
        }
        block_bytes_ += text.size();
        done += taken.bytes;
        if (!taken.split)
            continue;
        // The split line ends `lines`: its look-ahead is still to come. A
        // long one is written up to its first undecided word, as the open
        // line; the rest waits for it, with its backslash and newline put
        // back, as it would be read.
        const detail::SplitLine split = *taken.split;
        std::size_t written = 0;
        if (split.text.size() + 2 > std::max(held_line_, kLeastHeld))
            written = write_split_start(split.text, out);
        held_.assign(split.text.substr(written));
        held_ += "\\\n";
        held_split_ = true;
        split_len_ = split.text.size() - written;
        split_read_len_ = split.read_len;
    }
    return done;
}

std::size_t Fixup::write_split_start(std::string_view text, filters::OutBuf& out)
{
    const std::size_t decided = words_before(detail::first_undecided(text));
    if (decided == 0 || (!open_.open && !holds_head(text.substr(0, decided))))
        return 0;
    held_.assign(text);
    write_part({}, out, decided);
    held_.clear();
    return decided;
}

bool Fixup::join_split(bool line_end, filters::OutBuf& out, bool ends_input)
{
    // The look-ahead is known up to the end of held_, but for a carriage
    // return there, which is a character of the token unless a newline
    // follows it; where no line end comes after it, a newline is put there,
    // and the join is as the whole line's would be where the token ends
    // before it. A join whose token runs on to that newline takes it along:
    // then the token may go on past it (a backslash at the end is one of
    // its characters either way). The newline never follows a carriage
    // return, which it would take for the line's.
    const std::size_t lookahead = split_len_ + 2;
    std::size_t cut = held_.size();
    while (!line_end && cut > 0 && held_[cut - 1] == rules::kCarriageReturn)
        --cut;
    const std::size_t token = lookahead + rules::kMarginCols + 1; // after one blank in place of the blanks
    if (cut < token)
        return false;
    // The margin and the blanks after it wait apart, and one blank stands
    // in their place, so that the token starts at `token`.
    if (blanks_.empty()) {
        const std::size_t blanks = lookahead + rules::kMarginCols;
        std::size_t to = blanks;
        while (to < cut && rules::is_blank(held_[to]))
            ++to;
        blanks_.assign(std::string_view(held_).substr(lookahead, to - lookahead));
        held_.replace(blanks, to - blanks, 1, ' ');
        cut = cut - to + token;
    } else {
        // Blanks that came after the one in their place wait with them.
        std::size_t to = token;
        while (to < cut && rules::is_blank(held_[to]))
            ++to;
        blanks_.append(std::string_view(held_).substr(token, to - token));
        held_.erase(token, to - token);
        cut -= to - token;
    }

    std::string lines = held_.substr(0, cut);
    if (!line_end || ends_input)
        lines += '\n';
    joined_.join(lines, stretch(), kernels_, held_shift(), ends_input);
    const std::span<char> text = joined_.text_in_place();
    const std::span<const std::size_t> carried = joined_.carried();
    // The split line and its token, up to its newline (after the one a
    // token that ran to its line's end took along).
    const std::size_t first_end =
        std::string_view(text.data(), text.size()).find('\n', carried.empty() ? 0 : carried.front() + 1) + 1;
    const std::size_t moved = first_end - 1 - split_len_ - carried.size();
    if (!line_end && !carried.empty())
        return move_token(cut, moved, out);
    // The split line and its token go from the join, the look-ahead from
    // held_, without the token, behind the margin and the blanks.
    release_output(out);
    std::memset(text.data() + first_end, 0, detail::kJoinedPad);
    prevlen_ = blocks_.write_lines(text.first(first_end), carried, joined_.shifts(), prevlen_, open_, kernels_, out);
    block_bytes_ += first_end;
    const std::string rest = held_.substr(token + moved);
    std::swap(waiting_, blanks_);
    blanks_.clear();
    held_.clear();
    held_split_ = false;
    retry_at_ = 0;
    open_read_ = 0;
    extra_read_ = moved + moved_token_; // the look-ahead was read with its token
    moved_token_ = 0;
    push_waiting(rest, out);
    if (rest.starts_with('\n')) {
        // The look-ahead is its margin and blanks alone, which end at its
        // newline: a carriage return that ends them stood before the token
        // and is no line's end, so the line is written as it stands.
        write_line_end(out);
        held_ = rest.substr(1);
    } else {
        held_ += rest;
    }
    put_held_lines(out);
    return true;
}

void Fixup::write_line_end(filters::OutBuf& out)
{
    std::string text = std::move(held_);
    held_.clear();
    const std::size_t n = text.size() + 1;
    text += '\n';
    text.append(detail::kJoinedPad, '\0');
    const detail::ReadShift shifts[] = {{0, static_cast<std::ptrdiff_t>(open_read_ + extra_read_)},
                                        {detail::kNoShift, 0}};
    release_output(out);
    prevlen_ = blocks_.write_lines(std::span<char>(text.data(), n), {}, shifts, prevlen_, open_, kernels_, out);
    block_bytes_ += n;
    open_read_ = 0;
    extra_read_ = 0;
}

bool Fixup::move_token(std::size_t cut, std::size_t moved, filters::OutBuf& out)
{
    // The token ran on to the cut: what came of it goes on the split line,
    // which is written as far as it is decided; the look-ahead's margin and
    // blanks wait apart, and what follows in held_ goes on with the token.
    // Its last character that is no blank stays, with the tabs after it
    // (which a token takes), so that the join goes on with the token there:
    // a blank after it then ends the token, and no margin blank is taken
    // for its.
    if (moved == 0)
        return false; // the margin's blanks ran on to the cut: they wait apart
    const std::size_t lookahead = split_len_ + 2;
    const std::size_t token = cut - moved;
    std::size_t last = cut - 1;
    while (last > token && rules::is_blank(held_[last]))
        --last;
    moved = last - token;
    if (moved == 0)
        return false;
    moved_token_ += moved;
    std::string split = held_.substr(0, split_len_);
    split.append(held_, token, moved);
    if (!open_.open && !holds_head(split)) {
        // Quotes before the split line's head, which the output drops, are
        // held one for each run of them: its length as read is counted
        // apart.
        block_bytes_ += drop_doubled_quotes(split);
    }
    const std::string kept = held_.substr(lookahead, token - lookahead); // the margin and one blank
    const std::string after = held_.substr(last);
    held_.clear();
    std::size_t written = 0;
    if (split.size() + 2 > std::max(held_line_, kLeastHeld))
        written = write_split_start(split, out);
    held_.assign(split, written);
    held_ += "\\\n";
    held_ += kept;
    held_ += after;
    split_len_ = split.size() - written;
    // Where the split line decides nothing yet (its token goes on with a
    // run that waits on its end), it is joined again once what is held has
    // doubled, so that each byte is joined a bounded number of times.
    retry_at_ = written == 0 ? 2 * held_.size() : 0;
    return true;
}

void Fixup::put_held_lines(filters::OutBuf& out)
{
    if (held_.find('\n') == std::string::npos) {
        // Still the start of a line, which goes on as read so far.
        const std::string more = std::move(held_);
        held_.clear();
        held_split_ = false;
        retry_at_ = 0;
        hold_open(more, out);
        return;
    }
    const std::ptrdiff_t shift = held_shift();
    const std::string lines = std::move(held_);
    held_.clear();
    held_split_ = false;
    retry_at_ = 0;
    extra_read_ = 0;
    std::string_view rest = lines;
    rest.remove_prefix(take(rest, shift, out));
    while (!rest.empty())
        rest.remove_prefix(take(rest, 0, out));
}

void Fixup::finish(filters::OutBuf& out)
{
    // The lines after the last cut end with the input, and go together.
    held_ += pending_;
    pending_.clear();
    pending_from_ = 0;
    open_start_.reset();
    if (!blanks_.empty()) {
        join_split(true, out, true); // the look-ahead ends with the final read
    }
    if (!waiting_.empty())
        push_waiting({}, out); // the run ends with the final read
    // What is held ends in the final read: a line's start or the tail of
    // the open line, a split line and the start of its look-ahead, or
    // nothing. It goes through the block writer with a newline put after
    // it, which ends the final read and is no input.
    const std::ptrdiff_t shift = held_shift();
    held_ += '\n';
    write_blocks(held_, shift, out, true);
    --block_bytes_; // the newline put after it
    held_.clear();
    retry_at_ = 0;
    extra_read_ = 0;
    held_split_ = false;
    open_ = {};
    open_read_ = 0;
    prevlen_ = 0;
    blocks_.set_reading(reading_); // no string is open at a new input's start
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
