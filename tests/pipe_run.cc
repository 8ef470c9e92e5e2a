// usage: pipe_run [--nonblock] [--file-input] [--out-size=N]
//                 [--expect-out-size=M] PROG [ARG]... < input > output
//
// Runs PROG with its standard input and output on pipes, feeding it the
// input and passing on its output. Exits with PROG's exit status (128 + the
// signal if a signal ended it), or 125 if this program itself failed.
//
// --nonblock: the pipes are in non-blocking mode, as a parent process may
//   leave them, and the input is fed in small pieces with pauses and the
//   output read the same way, so that PROG's reads find the pipe empty and
//   its writes find it full, both more than once.
// --file-input: PROG reads this program's standard input itself, a file,
//   in blocks as large as it asks for, so that its writes are as large as
//   they get.
// --out-size=N: the output pipe is set to hold N bytes before PROG starts.
// --expect-out-size=M: fails unless the output pipe holds M bytes once
//   PROG has ended.
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPiece = 1000;        // bytes per write into PROG's input
constexpr std::size_t kReadSize = 512;      // bytes per read from its output: less
                                            // than it writes in the same time
constexpr long kPauseNs = 200 * 1000;       // pause after each piece
constexpr int kExitTrouble = 125;           // this program itself failed

void pause_briefly()
{
    const timespec ts{0, kPauseNs};
    nanosleep(&ts, nullptr);
}

bool set_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int trouble(const char* what)
{
    std::perror(what);
    return kExitTrouble;
}

} // namespace

int main(int argc, char** argv)
{
    bool nonblock = false, file_input = false;
    long out_size = -1, expect_out_size = -1;
    int first = 1;
    for (; first < argc && std::string_view(argv[first]).starts_with("--"); ++first) {
        const std::string_view arg = argv[first];
        if (arg == "--nonblock")
            nonblock = true;
        else if (arg == "--file-input")
            file_input = true;
        else if (arg.starts_with("--out-size="))
            out_size = std::atol(argv[first] + arg.find('=') + 1);
        else if (arg.starts_with("--expect-out-size="))
            expect_out_size = std::atol(argv[first] + arg.find('=') + 1);
        else
            break;
    }
    if (first >= argc) {
        std::fputs("usage: pipe_run [--nonblock] [--file-input] [--out-size=N] [--expect-out-size=M] PROG "
                   "[ARG]...\n",
                   stderr);
        return kExitTrouble;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::string input =
        file_input ? std::string() : std::string(std::istreambuf_iterator<char>(std::cin), {});
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return trouble("pipe");
    if (out_size >= 0 && fcntl(out[1], F_SETPIPE_SZ, static_cast<int>(out_size)) < 0)
        return trouble("F_SETPIPE_SZ");
    // The parent's end is non-blocking in any case, so that it never waits
    // on one pipe while the other is full.
    if (!set_nonblocking(in[1]))
        return trouble("fcntl");
    // PROG's ends; the flag belongs to the open pipe, which PROG shares.
    if (nonblock && (!set_nonblocking(in[0]) || !set_nonblocking(out[1])))
        return trouble("fcntl");
    const pid_t pid = fork();
    if (pid < 0)
        return trouble("fork");
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        if (!file_input)
            dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        execv(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::size_t fed = 0;
    int to = in[1];
    if (input.empty())
        close(to), to = -1;
    char buf[kReadSize];
    for (;;) {
        pollfd p[2] = {{out[0], POLLIN, 0}, {to, POLLOUT, 0}};
        if (poll(p, to >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            return trouble("poll");
        if (to >= 0 && p[1].revents) {
            const std::size_t n = std::min(kPiece, input.size() - fed);
            const ssize_t put = write(to, input.data() + fed, n);
            if (put > 0)
                fed += static_cast<std::size_t>(put);
            if ((put < 0 && errno != EAGAIN) || fed == input.size())
                close(to), to = -1;
        }
        if (p[0].revents) {
            const ssize_t got = read(out[0], buf, sizeof buf);
            if (got == 0)
                break;
            if (got > 0 && fwrite(buf, 1, static_cast<std::size_t>(got), stdout) != static_cast<std::size_t>(got))
                return trouble("write");
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                return trouble("read");
        }
        if (nonblock)
            pause_briefly();
    }
    if (to >= 0)
        close(to);
    const int final_size = fcntl(out[0], F_GETPIPE_SZ);
    int status;
    if (waitpid(pid, &status, 0) < 0)
        return trouble("waitpid");
    if (std::fflush(stdout) != 0)
        return trouble("write");
    if (expect_out_size >= 0 && final_size != expect_out_size) {
        std::fprintf(stderr, "pipe_run: the output pipe holds %d bytes, expected %ld\n", final_size,
                     expect_out_size);
        return kExitTrouble;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
