// bench_floor: the least a filter of standard input must do, as a floor
// for bench/run's timings. It reads a block, copies it once into an output
// buffer and writes that, in the filters' block size and into an output
// pipe grown to hold one write, as theirs is, so that what a filter takes
// beyond this is the cost of its rewriting.
//
// usage: bench_floor < IN > OUT
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// Grows standard output, where it is a pipe smaller than a block, to a
// block, as the filters do: a write then fills the pipe at once instead of
// waiting for the reader a piece at a time.
void fit_pipe()
{
#ifdef F_SETPIPE_SZ
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    const int now = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (now >= 0 && static_cast<std::size_t>(now) < kBlock)
        (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kBlock));
#endif
}

} // namespace

int main()
{
    fit_pipe();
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
