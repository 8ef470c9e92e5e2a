#ifndef DPFIXUP_HELDRUN_H
#define DPFIXUP_HELDRUN_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dpfixup::detail {

// Text that dpfixup holds while a rule waits to decide, and
// which may grow without bound. It is kept in pieces of a fixed size, so
// that it never moves as it grows: a buffer that grows by copying holds
// the run twice while it copies, whatever its factor. A run takes its
// length and less than a piece; clear() keeps the first piece, which the
// short runs, the usual ones, reuse.
class HeldRun {
public:
    static constexpr std::size_t kPiece = 64 * 1024;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](std::size_t i) const { return pieces_[i / kPiece][i % kPiece]; }

    void append(std::string_view s)
    {
        while (!s.empty()) {
            const std::size_t at = size_ % kPiece;
            if (at == 0 && size_ / kPiece == pieces_.size())
                pieces_.push_back(std::make_unique_for_overwrite<char[]>(kPiece));
            const std::size_t n = std::min(kPiece - at, s.size());
            std::memcpy(pieces_[size_ / kPiece].get() + at, s.data(), n);
            size_ += n;
            s.remove_prefix(n);
        }
    }
    void push_back(char c) { append({&c, 1}); }
    // Holds `c` alone.
    void assign(char c)
    {
        clear();
        push_back(c);
    }
    void assign(std::string_view s)
    {
        clear();
        append(s);
    }
    void clear()
    {
        size_ = 0;
        pieces_.resize(std::min<std::size_t>(pieces_.size(), 1));
    }

    // Appends the text [from, to) to `out`.
    void append_to(std::string& out, std::size_t from, std::size_t to) const
    {
        for (; from < to; from = (from / kPiece + 1) * kPiece) {
            const std::size_t at = from % kPiece;
            out.append(pieces_[from / kPiece].get() + at, std::min(kPiece - at, to - from));
        }
    }

    // Calls f with the text from `from` on, a piece at a time.
    template <class F>
    void for_each_piece(std::size_t from, F f) const
    {
        while (from < size_) {
            const std::size_t at = from % kPiece;
            const std::size_t n = std::min(kPiece - at, size_ - from);
            f(std::string_view(pieces_[from / kPiece].get() + at, n));
            from += n;
        }
    }

private:
    std::vector<std::unique_ptr<char[]>> pieces_;
    std::size_t size_ = 0;
};

} // namespace dpfixup::detail

#endif
