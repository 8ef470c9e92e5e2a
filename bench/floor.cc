// bench_floor: the least a filter of standard input must do, as a floor
// for bench/run's timings. It reads a block, copies it once into an output
// buffer and writes that, in the filters' block size, so that what a
// filter takes beyond this is the cost of its rewriting.
//
// usage: bench_floor < IN > OUT
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kProg = "bench_floor";
// The read block of both filters.
constexpr std::size_t kBlock = 256 * 1024;
// Both buffers start on a page: on some processors (AMD's among them) the
// kernel copies into and out of a buffer that does not start on a page
// several times slower, and a floor must be the fast case.
constexpr std::size_t kPage = 4096;
alignas(kPage) char in[kBlock];
alignas(kPage) char out[kBlock];

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s: %s error: %s\n", kProg, what, std::strerror(errno));
    std::exit(1);
}

void write_all(const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            fail("write");
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

} // namespace

int main()
{
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, in, kBlock);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("read");
        }
        if (n == 0)
            return 0;
        std::memcpy(out, in, static_cast<std::size_t>(n));
        write_all(out, static_cast<std::size_t>(n));
    }
}
