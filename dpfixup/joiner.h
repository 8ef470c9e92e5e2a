#ifndef DPFIXUP_JOINER_H
#define DPFIXUP_JOINER_H

#include <cstddef>
#include <memory>
#include <string_view>

namespace dpfixup::detail {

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
    // split line waits for its look-ahead, up to the line that ends at or
    // after `limit` bytes, or fewer: it stops before a split line whose
    // look-ahead is not yet in `in`, and before one whose token runs to the
    // end of its look-ahead line (it would carry that line's newline into
    // the text of the line before it). Returns how many bytes of `in` the
    // joined lines stand for; text() then holds them, and the line loop
    // goes on after them as if they had been processed.
    std::size_t join(std::string_view in, std::size_t limit);

    // The joined lines, each ending in a newline, with kJoinedPad NUL bytes
    // readable after them.
    std::string_view text() const { return {buf_.get(), size_}; }

private:
    void reserve(std::size_t n);
    // Appends in[from, to).
    void append(std::string_view in, std::size_t from, std::size_t to);
    // Appends in[from, to) up to the first newline after a backslash or a
    // carriage return, `from` being a line start and `to` following a
    // newline, and returns the position of that newline, which is not
    // appended; npos if there is none. Such newlines are rare: lines go
    // whole between them.
    std::size_t copy_to_special(std::string_view in, std::size_t from, std::size_t to);
    void push(char c) { buf_[size_++] = c; }
    // Ends a join that took `taken` bytes of input, of which the first
    // `size` bytes of the text are the joined lines.
    std::size_t give_back(std::size_t taken, std::size_t size);

    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

} // namespace dpfixup::detail

#endif
