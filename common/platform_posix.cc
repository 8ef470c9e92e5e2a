// The platform calls on POSIX systems.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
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
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            // Reported as a file that cannot be opened, as on Windows,
            // where a folder cannot be opened as a file at all.
            ::close(fd);
            errno = EISDIR;
            return -1;
        }
        if (S_ISREG(st.st_mode))
            (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
    }
    return fd;
}

namespace {

// The identity of the file `st` describes: its device and inode.
FileId id_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// True when `fd` is open on a regular file whose identity is `id`.
bool is_regular_file(int fd, const FileId& id)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && id_of(st) == id;
}

} // namespace

bool reads_own_output(int in, int out)
{
    struct stat is;
    if (::fstat(in, &is) != 0 || !S_ISREG(is.st_mode) || is.st_size == 0 || !is_regular_file(out, id_of(is)))
        return false;
    const off_t at = ::lseek(in, 0, SEEK_CUR);
    return at >= 0 && at < is.st_size;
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

namespace {

// The most links followed from one name, as the kernel allows.
constexpr int kMaxLinks = 40;

// The folder part of `path` with its slash ("" for none), as a prefix.
std::string folder_prefix(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows `path` while it is a symbolic link, to the first name that is
// not one or that does not exist (a dangling link's target).
bool follow_links(const std::string& path, std::string& real)
{
    std::string at = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            real = at;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            real = at;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) == sizeof buf) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string to(buf, static_cast<std::size_t>(n));
        // A relative link is relative to the folder that holds it.
        at = to.starts_with('/') ? to : folder_prefix(at) + to;
    }
    errno = ELOOP;
    return false;
}

} // namespace

bool inspect(const std::string& path, Target& target)
{
    target = Target{};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        target.kind = Kind::absent;
        return follow_links(path, target.path);
    }
    target.id = id_of(st);
    if (S_ISREG(st.st_mode)) {
        target.kind = Kind::regular;
        target.on_stdout = is_regular_file(kStdout, target.id);
        return follow_links(path, target.path);
    }
    target.path = path;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        target.kind = Kind::direct;
    else if (S_ISDIR(st.st_mode))
        target.kind = Kind::directory;
    else if (S_ISSOCK(st.st_mode))
        target.kind = Kind::socket;
    else
        target.kind = Kind::other;
    return true;
}

bool file_id(int fd, FileId& id)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id = id_of(st);
    return true;
}

int open_direct(const std::string& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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
// Every signal whose default action ends the program and that a user, a
// limit or a timer may send while the output is being made.
constexpr int kCleanupSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                   SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The signal stays blocked while the handler runs: raised again with its
// default action, it ends the program as soon as the handler returns.
extern "C" void remove_and_die(int sig)
{
    const int saved = errno;
    remove_pending_temp();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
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
        // The others wait while the handler runs, so that it runs once.
        struct sigaction act {};
        act.sa_handler = remove_and_die;
        sigemptyset(&act.sa_mask);
        for (int other : kCleanupSignals)
            sigaddset(&act.sa_mask, other);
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
    // mkostemp makes the file private; the result gets the owner, group and
    // permissions the target has, or the permissions a newly created file
    // would get. The owner first: changing it clears the set-user-ID and
    // set-group-ID bits. Only root may give a file away, and only a member
    // of the group may give it the group: where that is refused, the file
    // stays the caller's, as any file the caller writes anew.
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Neither is allowed: the file stays the caller's.
        }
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
