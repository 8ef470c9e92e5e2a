// The platform calls on POSIX systems.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filters::platform {

void prepare_std_streams()
{
    // Descriptor 0 is opened for writing and 1 and 2 for reading, so that
    // using one that the caller closed fails as it would have.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower ones are open by now, so the new descriptor is `fd`.
        (void)::open("/dev/null", fd == kStdin ? O_WRONLY : O_RDONLY);
    }
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

int open_input(const std::string& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
    }
    return fd;
}

long read(int fd, char* buf, std::size_t n)
{
    ssize_t got;
    do
        got = ::read(fd, buf, n);
    while (got < 0 && errno == EINTR);
    return got;
}

long write(int fd, const char* buf, std::size_t n)
{
    ssize_t put;
    do
        put = ::write(fd, buf, n);
    while (put < 0 && errno == EINTR);
    return put;
}

void wait_ready(int fd, Direction dir)
{
    pollfd p{fd, static_cast<short>(dir == Direction::in ? POLLIN : POLLOUT), 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

int close(int fd) { return ::close(fd); }

void fit_pipe([[maybe_unused]] int fd, [[maybe_unused]] std::size_t size)
{
#ifdef F_SETPIPE_SZ
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    const int now = ::fcntl(fd, F_GETPIPE_SZ);
    if (now >= 0 && static_cast<std::size_t>(now) < size)
        (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size));
#endif
}

const char* error_text(int err) { return std::strerror(err); }

// A broken pipe either ends the program by SIGPIPE or, where the caller
// ignores the signal, is an error worth reporting.
bool reader_gone(int) { return false; }

namespace {

// The temporary file that an interrupt removes; a fixed buffer, since the
// signal handler may use nothing that allocates. Empty when there is none.
constexpr std::size_t kMaxPath = 4096;
char doomed[kMaxPath];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_die(int sig)
{
    remove_pending_temp();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Makes the signals remove `path` (if it fits the buffer).
void doom(const std::string& path)
{
    if (path.size() >= kMaxPath)
        return;
    std::memcpy(doomed, path.c_str(), path.size() + 1);
    for (int sig : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // the caller wants the program to survive it (nohup)
        struct sigaction act {};
        act.sa_handler = remove_and_die;
        sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

// The file is gone or in its place: a signal now removes nothing.
void spare() { doomed[0] = '\0'; }

} // namespace

void remove_pending_temp()
{
    if (doomed[0])
        ::unlink(doomed);
}

int create_temp_beside(const std::string& target, std::string& temp)
{
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    temp = dir + "." + base + ".XXXXXX";
    // The signals wait until the file exists and is known to the handler,
    // so that none can leave it behind.
    sigset_t cleanup, before;
    sigemptyset(&cleanup);
    for (int sig : kCleanupSignals)
        sigaddset(&cleanup, sig);
    ::sigprocmask(SIG_BLOCK, &cleanup, &before);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    const int err = errno;
    if (fd >= 0)
        doom(temp);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        errno = err;
        return -1;
    }
    // mkostemp makes the file private; the result gets the permissions the
    // target has, or those a newly created file would get.
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) {
        const int saved = errno;
        ::close(fd);
        remove(temp);
        errno = saved;
        return -1;
    }
    return fd;
}

bool sync(int fd) { return ::fsync(fd) == 0; }

bool replace(const std::string& temp, const std::string& target)
{
    const bool ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (ok)
        spare();
    return ok;
}

bool remove(const std::string& temp)
{
    const bool ok = ::unlink(temp.c_str()) == 0;
    spare();
    return ok;
}

} // namespace filters::platform
