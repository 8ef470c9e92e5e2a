#include "filter_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unistd.h>

namespace filters {
namespace {

constexpr std::size_t kPageAlign = 4096;

struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t(kPageAlign)); }
};

// Writes all of `buf` to `fd`, retrying after interruptions and short
// writes. Returns false with errno set on failure.
bool write_all(int fd, std::string_view buf)
{
    while (!buf.empty()) {
        ssize_t n = ::write(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        buf.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void report(const Program& prog, const char* what, int err)
{
    std::fprintf(stderr, "%s: %s: %s\n", prog.name, what, std::strerror(err));
}

// Handles --help and --version. Returns -1 when the filter should run,
// otherwise the exit status.
int answer_options(const Program& prog, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help") {
            if (std::fputs(prog.usage, stdout) == EOF || std::fflush(stdout) != 0) {
                report(prog, "write error", errno);
                return 1;
            }
            return 0;
        }
        if (arg == "--version") {
            if (std::printf("%s %s\n", prog.name, FILTERS_VERSION) < 0 ||
                std::fflush(stdout) != 0) {
                report(prog, "write error", errno);
                return 1;
            }
            return 0;
        }
    }
    return -1;
}

} // namespace

int run(const Program& prog, int argc, char** argv, Stream& stream)
{
    if (int status = answer_options(prog, argc, argv); status >= 0)
        return status;

    // Page-aligned: the kernel copies into an aligned buffer markedly faster.
    std::unique_ptr<char[], AlignedDelete> block(
        new (std::align_val_t(kPageAlign)) char[kReadBlock]);
    OutBuf out;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, block.get(), kReadBlock);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            // What was read before the error is still rewritten and written.
            stream.finish(out);
            if (!write_all(STDOUT_FILENO, out.view()))
                report(prog, "write error", errno);
            report(prog, "read error", err);
            return 1;
        }
        if (n == 0)
            break;
        stream.feed({block.get(), static_cast<std::size_t>(n)}, out);
        if (!write_all(STDOUT_FILENO, out.view())) {
            report(prog, "write error", errno);
            return 1;
        }
        out.clear();
    }
    stream.finish(out);
    if (!write_all(STDOUT_FILENO, out.view())) {
        report(prog, "write error", errno);
        return 1;
    }
    return 0;
}

} // namespace filters
