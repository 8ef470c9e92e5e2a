#ifndef DPFIXUP_JOINER_H
#define DPFIXUP_JOINER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>


namespace dpfixup::detail {

struct Kernels; // kernels.h

// The text of a split line that waits for its look-ahead: the line as the
// joins before it left it, without its backslash and newline; and its
// length as it was read.
struct SplitLine {
    std::string_view text;
    std::size_t read_len;
};

// A line of the joined text whose length as it was read differs from its
// length there: the line that holds place `at` was `by` bytes longer as
// read. A join moves a token out of its look-ahead line (listed at that
// line's start) into the split line, which loses its backslash (listed at
// its end); each line of the joined text is one line as read.
struct ReadShift {
    std::size_t at;
    std::ptrdiff_t by;
};
// The place of the entry that ends a list of read shifts.
inline constexpr std::size_t kNoShift = SIZE_MAX;


// What Joined::join() took: the bytes of its input, and the split line
// that it stopped at, if any, which waits for its look-ahead.
struct Taken {
    std::size_t bytes = 0;
    std::optional<SplitLine> split;
};

// Bytes past the joined text that stay readable and hold NUL, so that a
// reader may load whole vectors across the end.
inline constexpr std::size_t kJoinedPad = 128;

// The lines of a stretch of input as the line loop hands them to the
// per-line stages, one after another, each followed by a newline: carriage
// returns before newlines dropped, split tokens joined into the lines they
// belong to, and what is left of each look-ahead line as a line of its own.
class Joined {
public:
    // Takes whole lines from the start of `in`, which must begin where no
    // split line waits for its look-ahead and end with a newline, up to the
    // line that ends at or after `limit` bytes. Every look-ahead in `in` is
    // joined as the rules have it: one that is no continuation line (fewer
    // than six characters before its end) leaves the split line its
    // backslash, and a lone carriage return is a character of the margin
    // or the token it is in. Only where the last line of `in` is a split
    // line, whose look-ahead is still to come, does it stop short: that
    // split line, as the joins before it left it, is then handed over in
    // the result, valid until the next join; the line loop completes it
    // from the next read. text_in_place() holds the joined lines, and the
    // line loop goes on after them as if it had processed them. `kernels`
    // are the vector algorithms it uses. The first line of `in` was read
    // `first_shift` bytes longer than it stands there: a split line that an
    // earlier join left, put back in front of its look-ahead.
    //
    // When `ends_input`, the last newline of `in` is virtual, no input: it
    // ends the final read, what followed the input's last newline (possibly
    // nothing). That line splits nothing and drops no carriage return
    // before its end; where it is the look-ahead of a split line, a token
    // that runs to its end carries no newline. It never stops short then.
    Taken join(std::string_view in, std::size_t limit, const Kernels& kernels, std::ptrdiff_t first_shift = 0,
               bool ends_input = false);

    // The joined lines, each ending in a newline, with kJoinedPad NUL bytes
    // readable after them, for a writer that rewrites them in place.
    std::span<char> text_in_place() { return {buf_.get(), size_}; }
    // Where, in order, the joined text holds a newline that is a character of its
    // line: a split token that runs to the end of its look-ahead takes the
    // newline along into the line before, whose text then goes on to the
    // newline after it. The rest of the look-ahead, its margin, is the
    // next line.
    std::span<const std::size_t> carried() const { return {carried_.get(), carried_count_}; }
    // In order, how the joined lines differ from their lengths as read;
    // an entry at kNoShift follows the last.
    std::span<const ReadShift> shifts() const { return {shifts_.get(), shift_count_}; }

private:
    void reserve(std::size_t n);
    // Ends a join that took `taken` bytes of input, of which the first
    // `size` bytes of the text are the joined lines.
    Taken give_back(std::size_t taken, std::size_t size);

    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    std::unique_ptr<std::size_t[]> carried_; // room for join::carried_room(cap_) places
    std::size_t carried_count_ = 0;
    std::unique_ptr<ReadShift[]> shifts_; // room for join::shift_room(cap_), a first line's and the end
    std::size_t shift_count_ = 0;
    std::string split_; // the split line handed over
};

} // namespace dpfixup::detail

#endif
