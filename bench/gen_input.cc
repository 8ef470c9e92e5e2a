// bench_gen: writes deterministic benchmark input to standard output.
//
// usage: bench_gen KIND megabytes seed
// KIND: expr, fortran, longline, expr-dense or fortran-dense (textgen.h)
//
// Writes at least `megabytes` * 10^6 bytes of whole pieces (lines or
// statements); the long line ends with its one newline.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "textgen.h"

namespace {

constexpr const char* kProg = "bench_gen";
constexpr std::size_t kMegabyte = 1000 * 1000;
constexpr std::size_t kFlushAt = 1 << 20;

void usage()
{
    std::fprintf(stderr,
                 "usage: %s expr|fortran|longline|expr-dense|fortran-dense megabytes seed\n",
                 kProg);
}

template <typename T>
bool parse_number(const char* s, T& value)
{
    const char* end = s + std::strlen(s);
    auto [ptr, ec] = std::from_chars(s, end, value);
    return ec == std::errc() && ptr == end;
}

bool write_all(std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "%s: write error: %s\n", kProg, std::strerror(errno));
            return false;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchtext::Kind kind;
    std::size_t megabytes = 0;
    std::uint64_t seed = 0;
    if (argc != 4 || !benchtext::parse_kind(argv[1], kind) ||
        !parse_number(argv[2], megabytes) || !parse_number(argv[3], seed)) {
        usage();
        return 2;
    }

    const std::size_t total = megabytes * kMegabyte;
    benchtext::Generator gen(kind, seed);
    std::string buf;
    buf.reserve(2 * kFlushAt);
    std::size_t written = 0;
    while (written + buf.size() < total) {
        gen.next(buf);
        if (buf.size() >= kFlushAt) {
            if (!write_all(buf))
                return 1;
            written += buf.size();
            buf.clear();
        }
    }
    gen.finish(buf);
    return write_all(buf) ? 0 : 1;
}
