#ifndef FILTERS_OUTBUF_H
#define FILTERS_OUTBUF_H

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

// Under AddressSanitizer the room past what a caller asked for is poisoned,
// so that a write beyond it is reported although it lies in the buffer.
#if defined(__SANITIZE_ADDRESS__)
#define FILTERS_OUTBUF_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FILTERS_OUTBUF_POISON 1
#endif
#endif
#ifdef FILTERS_OUTBUF_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace filters {

// Uninitialised bytes that start on a page: the system copies into and out
// of such a buffer (a read block, the output written to a pipe) markedly
// faster than out of one that does not.
inline constexpr std::size_t kPageAlign = 4096;
struct PageDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t(kPageAlign)); }
};
using PageBuffer = std::unique_ptr<char[], PageDelete>;
inline PageBuffer make_page_buffer(std::size_t n)
{
    return PageBuffer(new (std::align_val_t(kPageAlign)) char[n]);
}

// A growable byte buffer for output. Unlike std::string it never fills new
// room with zeros, so a rewriter can ask for room for its worst case, write
// into it directly (vector stores may write past what they keep) and then
// commit only what it produced.
class OutBuf {
public:
    // Returns room for at least `extra` bytes after the current end.
    char* room(std::size_t extra)
    {
        if (cap_ - size_ < extra)
            grow(extra);
        char* const end = data_.get() + size_;
#ifdef FILTERS_OUTBUF_POISON
        ASAN_UNPOISON_MEMORY_REGION(end, extra);
        ASAN_POISON_MEMORY_REGION(end + extra, cap_ - size_ - extra);
#endif
        return end;
    }
    // Keeps `n` bytes written at the pointer that room() returned.
    void commit(std::size_t n) { size_ += n; }

    void append(std::string_view s)
    {
        if (s.empty())
            return; // room(0) of a buffer never grown is a null pointer
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }
    void push_back(char c)
    {
        *room(1) = c;
        ++size_;
    }

    // Lets the owner take the output before the writer returns. A writer
    // whose output of one call can grow with its input, as when it lets go
    // of a long run it held, calls drain() between the pieces of it; the
    // function set here writes the buffer out and empties it. Without one,
    // drain() does nothing and the buffer grows.
    void set_drain(std::function<void()> drain) { drain_ = std::move(drain); }
    void drain()
    {
        if (drain_)
            drain_();
    }

    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    std::string str() const { return std::string(view()); }

private:
    void grow(std::size_t extra)
    {
        std::size_t cap = cap_ ? cap_ * 2 : kInitial;
        while (cap - size_ < extra)
            cap *= 2;
        PageBuffer fresh = make_page_buffer(cap);
        if (size_)
            std::memcpy(fresh.get(), data_.get(), size_);
        data_ = std::move(fresh);
        cap_ = cap;
    }

    static constexpr std::size_t kInitial = 4096;
    PageBuffer data_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    std::function<void()> drain_;
};

} // namespace filters

#endif
