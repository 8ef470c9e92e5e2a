// Preloaded (LD_PRELOAD) into a filter by the fault suite, to make system
// calls fail in ways that no file or pipe does:
//   FAULT_WRITE_ZERO=1      every write to standard output returns 0
//   FAULT_READ_EIO_AFTER=N  once N bytes have been read from standard input,
//                           the next read fails with EIO
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);

long long env_number(const char* name)
{
    const char* s = std::getenv(name);
    return s ? std::atoll(s) : -1;
}

} // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n)
{
    static const auto next = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    static const bool zero = env_number("FAULT_WRITE_ZERO") == 1;
    if (zero && fd == STDOUT_FILENO && n > 0)
        return 0;
    return next(fd, buf, n);
}

extern "C" ssize_t read(int fd, void* buf, size_t n)
{
    static const auto next = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    static const long long limit = env_number("FAULT_READ_EIO_AFTER");
    static long long taken = 0;
    if (limit < 0 || fd != STDIN_FILENO)
        return next(fd, buf, n);
    if (taken >= limit) {
        errno = EIO;
        return -1;
    }
    if (static_cast<long long>(n) > limit - taken)
        n = static_cast<size_t>(limit - taken);
    const ssize_t got = next(fd, buf, n);
    if (got > 0)
        taken += got;
    return got;
}
