// The block writer's reading of each statement whole (statement.h), over
// the edits that the batches settle line by line: a newline is in none of
// the classes that the constant rules look at, so each line's edits are
// those of the line alone, and they can differ from those of the statement
// read as one text only in a bridged run, a run of characters that are not
// plain for the constants (rules::plain_for_constants()) that lines break:
// the run that ends a line's statement text and the one that starts the
// statement text of the continuation line after it, and any whole line of
// such characters between. (A continuation line's margin is no statement
// text: its last character, where it stands right before the text, makes
// the run that starts the text a bridged run of its own.) Each bridged run
// is put together in a small copy and settled again by the same rules
// (settle_alone()), and its edits replace the lines' in the batches it lies
// in before they are spread.
//
// No include guard: included by blockwriter_generic.h inside its
// namespace, after read_length() and settle_alone().

// Takes the lines of a call one after another, as their newlines come in
// the batches or, where a bridged run waits on the lines after a batch, a
// search ahead of the batches; and patches each batch's edits.
class StatementReader {
public:
    StatementReader(std::string_view text, std::size_t n, std::span<const std::size_t> carried,
                    const ReadShift* shifts, std::size_t prevlen, const dpfixup::detail::OpenLine& open,
                    dpfixup::detail::StatementReading& r)
        : text_(text), n_(n), carried_(carried), shifts_(shifts), prevlen_(prevlen), r_(r),
          open_directive_(open.open && open.directive)
    {
        r_.pieces.clear();
        r_.patches.clear();
        // A line that an earlier call began goes on here: its role, and the
        // run after its margin, were taken there (open_role).
        skip_first_ = open.open;
    }

    // Takes the lines that end in the batch of `words` words at `at` of the
    // text, whose newlines and quotes `edits` holds, and those after them
    // that a bridged run waits on; then puts the edits of the bridged runs
    // into the batch's masks.
    void take_batch(std::size_t at, std::size_t words, const WordEdits* edits, Word* letters, Word* added)
    {
        const std::size_t batch_end = at + words * kWordBits;
        for (std::size_t k = 0; k < words; ++k) {
            for (Word todo = edits[k].newline; todo; todo &= todo - 1) {
                const std::size_t end = at + k * kWordBits + static_cast<unsigned>(std::countr_zero(todo));
                if (end >= next_)
                    take_line(end);
            }
        }
        // The line that goes on past the batch is taken too, and a run that
        // the batch's lines end in waits on the next statement line: they
        // are looked for ahead of the batches.
        while (next_ < n_ && (next_ < batch_end || (!r_.pieces.empty() && r_.pieces.front().start < batch_end) ||
                              (tail_ != kNone && tail_from_ < batch_end))) {
            const std::size_t end = next_line_end();
            if (end == n_) {
                take_part(); // the text ends inside a line, which goes on in a later call
                break;
            }
            take_line(end);
        }
        if (next_ >= n_)
            settle_run(); // the text ends where a statement does
        apply(at, batch_end, letters, added);
    }

    // Ends the call: an apostrophe string open after the text goes on in
    // the next one.
    void finish() { settle_run(); }

private:
    using Reading = dpfixup::detail::StatementReading;

    // plain_for_constants() of each byte: a load, where the rule's
    // compares would each be a branch in the scans of the runs.
    static constexpr auto kPlain = [] {
        std::array<bool, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = plain_for_constants(static_cast<char>(i));
        return t;
    }();
    static bool plain(char c) { return kPlain[static_cast<unsigned char>(c)]; }

    // The end of the run of characters that are not plain that starts at
    // `from`, at `to` at most, and the start of the one that ends at `to`,
    // at `from` at least: a word of the text at a time. The text has
    // kJoinedPad bytes to read past its end.
    std::size_t run_end(std::size_t from, std::size_t to) const
    {
        std::size_t i = from;
        while (i < to) {
            const Word p = dpfixup_scan::plain_bits(text_.data() + i);
            if (p) {
                i += static_cast<unsigned>(std::countr_zero(p));
                break;
            }
            i += kWordBits;
        }
        return std::min(i, to);
    }
    std::size_t run_start(std::size_t from, std::size_t to) const
    {
        std::size_t i = to;
        while (i > from && i >= kWordBits) {
            const Word p = dpfixup_scan::plain_bits(text_.data() + i - kWordBits);
            if (p) {
                i -= static_cast<unsigned>(std::countl_zero(p));
                return std::max(i, from);
            }
            i -= kWordBits;
        }
        while (i > from && !plain(text_[i - 1]))
            --i;
        return std::max(i, from);
    }

    // The newline that ends the line at next_, past the newlines that are
    // characters of their lines.
    std::size_t next_line_end()
    {
        std::size_t from = next_;
        for (;;) {
            const void* nl = std::memchr(text_.data() + from, '\n', n_ - from);
            const std::size_t end =
                nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text_.data()) : n_;
            while (!carried_.empty() && carried_.front() < end)
                carried_ = carried_.subspan(1);
            if (carried_.empty() || carried_.front() != end)
                return end;
            from = end + 1;
        }
    }

    // True when text[from, to) holds `c`, for `from` that never goes back;
    // `next` is where the search last found it, kNowhere, or kNotSought.
    static constexpr std::size_t kNotSought = SIZE_MAX, kNowhere = SIZE_MAX - 1;
    bool holds(char c, std::size_t from, std::size_t to, std::size_t& next) const
    {
        if (next == kNotSought || next < from) {
            const void* p = from < n_ ? std::memchr(text_.data() + from, c, n_ - from) : nullptr;
            next = p ? static_cast<std::size_t>(static_cast<const char*>(p) - text_.data()) : kNowhere;
        }
        return next < to;
    }

    // Takes the line text[next_, end) and goes on after its newline.
    void take_line(std::size_t end)
    {
        const std::size_t start = next_;
        next_ = end + 1;
        const std::string_view line = text_.substr(start, end - start);
        const std::size_t prevlen = prevlen_;
        // Whether a line is a directive is told by its start: that of the
        // line an earlier call began, by the open line.
        const bool directive = skip_first_ ? open_directive_ : is_directive(line);
        const std::size_t read_len = read_length(start, end, shifts_); // takes the line's shifts off the list
        prevlen_ = directive ? 0 : read_len;
        if (skip_first_) {
            skip_first_ = false;
            take_open_end(end);
            return;
        }
        const dpfixup::LineRole role =
            holds(kQuote, start, end, next_quote_)
                ? dpfixup::line_role(line, prevlen)
                : dpfixup::unquoted_line_role(line, Head::load(line.data(), line.size()), prevlen);
        if (role.role == dpfixup::Role::apart)
            return; // a run before it goes on after it
        if (role.role == dpfixup::Role::opens)
            open_statement();
        const std::size_t text_start = start + role.text_start;
        const std::size_t text_end = text_end_of(start, end, text_start);
        if (role.role == dpfixup::Role::continues && go_on_with(start, text_start, text_end))
            return;
        take_tail(text_start, text_end);
    }

    // A line opens a statement: the run before it ends, and no string is
    // open.
    void open_statement()
    {
        settle_run();
        tail_ = kNone;
        r_.in_string = false;
    }

    // Where the statement text of the line text[start, end), which starts
    // at `text_start`, ends; follows the strings of the text.
    std::size_t text_end_of(std::size_t start, std::size_t end, std::size_t text_start)
    {
        const std::string_view line = text_.substr(start, end - start);
        // Lines with apostrophes or '!', and those in a string, are rare in
        // generated code: they are looked at character by character.
        if (r_.in_string || holds(kApostrophe, start, end, next_apostrophe_) ||
            holds(kCommentMark, start, end, next_comment_))
            return start + dpfixup::statement_end(line, text_start - start, r_.in_string).end;
        return start + dpfixup::before_blanks(line, text_start - start, end - start);
    }

    // The run that ends the statement text text[from, to), if any, may go
    // on in the next statement line: where it starts is looked for only
    // then.
    void take_tail(std::size_t from, std::size_t to)
    {
        tail_ = to > from && !plain(text_[to - 1]) ? to : kNone;
        tail_from_ = from;
    }

    // The part of a line that the text ends in, text[next_, n_), which goes
    // on in a later call: its start, where it begins here, or more of the
    // line that an earlier call began, whose apostrophes open and close
    // strings.
    void take_part()
    {
        const std::size_t start = next_;
        next_ = n_;
        const std::string_view part = text_.substr(start);
        if (skip_first_) {
            skip_first_ = false;
            if (r_.open_role.role != dpfixup::Role::apart)
                dpfixup::statement_end(part, 0, r_.in_string);
            return;
        }
        const dpfixup::LineRole role = dpfixup::line_role(part, prevlen_);
        r_.open_role = role;
        if (role.role == dpfixup::Role::apart)
            return;
        if (role.role == dpfixup::Role::opens)
            open_statement();
        const std::size_t text_start = start + role.text_start;
        dpfixup::statement_end(part, role.text_start, r_.in_string);
        if (role.role == dpfixup::Role::continues)
            go_on_with(start, text_start, n_);
        settle_run();
        tail_ = kNone;
    }

    // The end of the line that an earlier call began, text[0, end) here:
    // its role and the run after its margin were taken there.
    void take_open_end(std::size_t end)
    {
        if (r_.open_role.role != dpfixup::Role::apart)
            take_tail(0, text_end_of(0, end, 0));
    }

    // The run that starts the statement text text[from, to) of a
    // continuation line that begins at `start`: it bridges the run that
    // ended the statement text before, or the margin's last character
    // where that stands right before it and is no plain one. Settles the
    // run that ends here; true when it goes on past the line, the line's
    // text being all of it.
    bool go_on_with(std::size_t start, std::size_t from, std::size_t to)
    {
        const std::size_t end = run_end(from, to);
        const bool after_margin = from > start && !plain(text_[from - 1]);
        if (end > from && (tail_ != kNone || !r_.pieces.empty() || after_margin)) {
            if (tail_ != kNone) {
                r_.pieces.push_back({run_start(tail_from_, tail_), tail_});
                tail_ = kNone;
            }
            r_.pieces.push_back({from, end});
            if (end == to)
                return true;
        } else if (from == to) {
            return true; // no statement text: the run before goes on after the line
        }
        settle_run();
        tail_ = kNone;
        return false;
    }

    // Settles the bridged run of r_.pieces, if any, and lists its edits.
    void settle_run()
    {
        if (!r_.pieces.empty())
            patch_run();
        r_.pieces.clear();
    }

    void patch_run()
    {
        for (const Reading::Piece& p : r_.pieces)
            r_.patches.push_back({p.start, p.end, Reading::Edit::clear});
        std::size_t size = 0;
        for (const Reading::Piece& p : r_.pieces)
            size += p.end - p.start;
        // The pieces put together, with NUL after them for settle_alone().
        const std::size_t words = size / kWordBits + 1;
        const std::size_t room = (words + 2) * kWordBits;
        alignas(64) char small[kSmallRun];
        char* copy = small;
        if (room > kSmallRun) {
            r_.squeezed.resize(room);
            copy = r_.squeezed.data();
        }
        bool digits = false; // without a digit, the run holds no constant
        std::size_t at = 0;
        for (const Reading::Piece& p : r_.pieces) {
            for (std::size_t i = p.start; i < p.end; ++i) {
                copy[at++] = text_[i];
                digits |= is_digit(text_[i]);
            }
        }
        if (!digits)
            return;
        std::memset(copy + size, 0, room - size);
        alignas(64) Word edits[2 * (kSmallRun / kWordBits)];
        Word* letters = edits;
        if (2 * words > std::size(edits)) {
            r_.settled.resize(2 * words);
            letters = r_.settled.data();
        }
        Word* const added = letters + words;
        settle_alone(copy, size, letters, added);
        // Each edit goes on the line of its character; a "D0" in front of a
        // piece's first character goes after the piece before, on its line.
        std::size_t piece = 0;
        at = 0; // where the piece of the copy's characters up to here starts in it
        auto place = [&](std::size_t i, bool after) {
            while (at + (r_.pieces[piece].end - r_.pieces[piece].start) + after <= i) {
                at += r_.pieces[piece].end - r_.pieces[piece].start;
                ++piece;
            }
            return r_.pieces[piece].start + (i - at);
        };
        for (std::size_t w = 0; w < words; ++w) {
            for (Word todo = letters[w] | added[w]; todo; todo &= todo - 1) {
                const std::size_t i = w * kWordBits + static_cast<unsigned>(std::countr_zero(todo));
                const Word bit = todo & (~todo + 1);
                // The "D0" first: it may go on the piece before the letter's.
                if (added[w] & bit) {
                    const std::size_t pos = place(i, true);
                    r_.patches.push_back({pos, pos, Reading::Edit::added});
                }
                if (letters[w] & bit) {
                    const std::size_t pos = place(i, false);
                    r_.patches.push_back({pos, pos, Reading::Edit::letter});
                }
            }
        }
    }

    // Puts the listed edits that lie in the batch [at, end) into its masks;
    // those past it wait for theirs.
    void apply(std::size_t at, std::size_t end, Word* letters, Word* added)
    {
        std::size_t kept = 0;
        for (Reading::Patch& p : r_.patches) {
            if (p.from >= end) {
                r_.patches[kept++] = p;
                continue;
            }
            // The bits of [from, to] in the batch, a word at a time.
            const std::size_t last = std::min(p.to, end - 1) - at;
            for (std::size_t i = p.from - at; i <= last; i = (i / kWordBits + 1) * kWordBits) {
                const std::size_t w = i / kWordBits;
                const std::size_t top = std::min(last, w * kWordBits + kWordBits - 1) % kWordBits;
                const Word bits = (~Word{0} >> (kWordBits - 1 - top)) & (~Word{0} << (i % kWordBits));
                switch (p.edit) {
                case Reading::Edit::clear:
                    letters[w] &= ~bits;
                    added[w] &= ~bits;
                    break;
                case Reading::Edit::letter: letters[w] |= bits; break;
                case Reading::Edit::added: added[w] |= bits; break;
                }
            }
            if (p.to >= end)
                r_.patches[kept++] = {end, p.to, p.edit};
        }
        r_.patches.resize(kept);
    }

    std::string_view text_;
    std::size_t n_;
    std::span<const std::size_t> carried_;
    const ReadShift* shifts_;
    std::size_t prevlen_;
    Reading& r_;
    std::size_t next_ = 0; // where the next line to take starts
    bool skip_first_ = false;
    const bool open_directive_; // the line an earlier call began is a directive
    // Where the statement text of the last statement line taken ends in a
    // run that may go on in the next (kNone if it does not), and where that
    // text starts; r_.pieces holds the run instead once it is bridged.
    static constexpr std::size_t kNone = SIZE_MAX;
    // The room of a bridged run put together that patch_run() keeps on
    // its stack: nearly every one fits.
    static constexpr std::size_t kSmallRun = 4 * kWordBits;
    std::size_t tail_ = kNone, tail_from_ = 0;
    std::size_t next_quote_ = kNotSought, next_apostrophe_ = kNotSought, next_comment_ = kNotSought;
};
