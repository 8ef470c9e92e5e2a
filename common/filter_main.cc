#include "filter_main.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace filters {
namespace {

constexpr std::string_view kStdinName = "-";

// The message, with the program's name, when memory runs out.
constexpr const char* kMemoryExhausted = "%s: memory exhausted\n";

// What --help prints after the program's own text: the same for both.
constexpr const char* kOperandsAndOptions =
    "\n"
    "The FILEs are read in order as one text; with no FILE, or where FILE is -,\n"
    "standard input is read.\n"
    "\n"
    "  -o, --output=FILE  write to FILE, replacing it only once the run has\n"
    "                     succeeded (FILE may be one of the inputs)\n"
    "      --help         show this text and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 if a file could not be read or written,\n"
    "2 for a wrong command line.\n";

void report(const Program& prog, std::string_view what, int err)
{
    std::fprintf(stderr, "%s: %.*s: %s\n", prog.name, static_cast<int>(what.size()), what.data(),
                 platform::error_text(err));
}

// ---- the command line ------------------------------------------------------

struct Options {
    std::vector<std::string> files;
    std::string output; // -o FILE; empty for standard output
    bool help = false;
    bool version = false;
};

int usage_error(const Program& prog, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", prog.name,
                 message.c_str(), prog.name);
    return kExitUsage;
}

// Parses the arguments after the program's name, as getopt_long would with
// the long options --help, --version and --output (each may be shortened
// to a prefix) and the short option -o. Options and operands may be mixed;
// "--" ends the options. Returns -1 to go on, else the exit status.
int parse(const Program& prog, const std::vector<std::string>& args, Options& opt)
{
    bool options_end = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            opt.files.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg.starts_with("--")) {
            const std::size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
            const auto is = [&](std::string_view full) {
                return !name.empty() && full.starts_with(name);
            };
            if (is("output")) {
                if (eq != std::string::npos)
                    opt.output = arg.substr(eq + 1);
                else if (i + 1 < args.size())
                    opt.output = args[++i];
                else
                    return usage_error(prog, "option '--output' requires an argument");
            } else if (is("help") || is("version")) {
                if (eq != std::string::npos)
                    return usage_error(prog, "option '--" + std::string(is("help") ? "help" : "version") +
                                                 "' doesn't allow an argument");
                // The first of the two that is given is answered.
                if (!opt.help && !opt.version)
                    (is("help") ? opt.help : opt.version) = true;
            } else {
                return usage_error(prog, "unrecognized option '" + arg + "'");
            }
        } else if (arg[1] == 'o') {
            if (arg.size() > 2)
                opt.output = arg.substr(2);
            else if (i + 1 < args.size())
                opt.output = args[++i];
            else
                return usage_error(prog, "option requires an argument -- 'o'");
        } else {
            return usage_error(prog, std::string("invalid option -- '") + arg[1] + "'");
        }
    }
    if (opt.files.empty())
        opt.files.emplace_back(kStdinName);
    return -1;
}

// ---- the run ---------------------------------------------------------------

// Why a read or write did not go on.
enum class Flow { ok, failed, quiet };

class Runner {
public:
    Runner(const Program& prog, Stream& stream) : prog_(prog), stream_(stream) {}

    int run(const Options& opt);
    // After memory ran out: writes what was decided, then reports.
    int out_of_memory();

private:
    // Reads one operand to its end, feeding the stream and writing what it
    // decides. Sets `clean` to whether the operand ended without an error.
    Flow pump(int fd, const std::string& name, bool& clean);
    Flow write_out();
    // Ends the output: closes it and, for -o, puts the file in place.
    int close_output(int status);

    const Program& prog_;
    Stream& stream_;
    OutBuf out_;
    int out_fd_ = platform::kStdout;
    std::string target_; // -o FILE
    std::string temp_;   // where FILE is written until the run has succeeded
    PageBuffer block_;
    std::size_t fitted_ = 0; // the largest write the output pipe has been fitted to
};

int Runner::run(const Options& opt)
{
    if (!opt.output.empty()) {
        target_ = opt.output;
        out_fd_ = platform::create_temp_beside(target_, temp_);
        if (out_fd_ < 0) {
            report(prog_, target_, errno);
            return kExitFailure;
        }
    }
    block_ = make_page_buffer(kReadBlock);

    int status = kExitOk;
    bool clean = true; // the last operand ended without an error
    for (const std::string& name : opt.files) {
        const bool is_stdin = name == kStdinName;
        const int fd = is_stdin ? platform::kStdin : platform::open_input(name);
        if (fd < 0) {
            report(prog_, name, errno);
            status = kExitFailure;
            clean = false;
            continue;
        }
        const Flow flow = pump(fd, name, clean);
        if (!is_stdin)
            platform::close(fd);
        if (flow != Flow::ok)
            return close_output(kExitFailure);
        if (!clean)
            status = kExitFailure;
    }
    // Only an input that ended cleanly has ended: after an error, whatever
    // more input could still change stays unwritten.
    if (clean) {
        stream_.finish(out_);
        if (write_out() != Flow::ok)
            return close_output(kExitFailure);
    }
    return close_output(status);
}

Flow Runner::pump(int fd, const std::string& name, bool& clean)
{
    for (;;) {
        const long n = platform::read(fd, block_.get(), kReadBlock);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            platform::wait_ready(fd, platform::Direction::in);
            continue;
        }
        if (n < 0) {
            report(prog_, fd == platform::kStdin ? "read error" : name, errno);
            clean = false;
            return Flow::ok; // what was read before the error stays in the stream
        }
        if (n == 0) {
            clean = true;
            return Flow::ok;
        }
        stream_.feed({block_.get(), static_cast<std::size_t>(n)}, out_);
        if (const Flow flow = write_out(); flow != Flow::ok)
            return flow;
    }
}

Flow Runner::write_out()
{
    std::string_view rest = out_.view();
    // A pipe that holds less than the write is grown to hold it, so that
    // the write need not wait for the reader, which then drains one write
    // while the next is being made. dpfixup writes more than it reads.
    if (rest.size() > fitted_) {
        platform::fit_pipe(out_fd_, rest.size());
        fitted_ = rest.size();
    }
    while (!rest.empty()) {
        const long n = platform::write(out_fd_, rest.data(), rest.size());
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            platform::wait_ready(out_fd_, platform::Direction::out);
            continue;
        }
        if (n <= 0) {
            const int err = n == 0 ? ENOSPC : errno; // a write that makes no progress never will
            if (platform::reader_gone(err))
                return Flow::quiet;
            report(prog_, target_.empty() ? "write error" : target_, err);
            return Flow::failed;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    out_.clear();
    return Flow::ok;
}

int Runner::close_output(int status)
{
    if (target_.empty()) {
        // Some file systems report a failed write only when it is closed.
        if (platform::close(out_fd_) != 0 && status == kExitOk) {
            report(prog_, "write error", errno);
            status = kExitFailure;
        }
        return status;
    }
    if (status == kExitOk && !platform::sync(out_fd_)) {
        report(prog_, target_, errno);
        status = kExitFailure;
    }
    if (platform::close(out_fd_) != 0 && status == kExitOk) {
        report(prog_, target_, errno);
        status = kExitFailure;
    }
    if (status == kExitOk && !platform::replace(temp_, target_)) {
        report(prog_, target_, errno);
        status = kExitFailure;
    }
    if (status != kExitOk)
        platform::remove(temp_);
    return status;
}

int Runner::out_of_memory()
{
    // The output buffer holds only decided bytes: they are written if they
    // can be, and an -o file is dropped anyway, the run having failed.
    if (out_fd_ >= 0)
        (void)write_out();
    std::fprintf(stderr, kMemoryExhausted, prog_.name);
    if (out_fd_ >= 0)
        return close_output(kExitFailure);
    return kExitFailure;
}

// The program's name, for the terminate handler.
const char* terminate_name = nullptr;

// Called when an exception cannot be thrown or caught. A bad_alloc that
// escapes, and a failure of the runtime to make room for one (it finds
// none when memory ran out before the program began: then terminate comes
// without an active exception, since this program calls it nowhere else),
// are memory exhaustion, reported as everywhere else. The output is a
// prefix of the whole, an -o temporary file goes. Anything else is a fault
// of the program: it aborts, as by default.
[[noreturn]] void on_terminate()
{
    const std::exception_ptr e = std::current_exception();
    bool out_of_memory = !e;
    if (e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        } catch (...) {
        }
    }
    if (!out_of_memory)
        std::abort();
    platform::remove_pending_temp();
    // No stdio, which may allocate: one write of a fixed buffer.
    char msg[256];
    const int n = std::snprintf(msg, sizeof msg, kMemoryExhausted, terminate_name);
    if (n > 0)
        (void)platform::write(2, msg, std::min(static_cast<std::size_t>(n), sizeof msg - 1));
    std::_Exit(kExitFailure);
}

int print(const Program& prog, const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        report(prog, "write error", errno);
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

int run(const Program& prog, int argc, char** argv, Stream& stream)
{
    terminate_name = prog.name;
    std::set_terminate(on_terminate);
    platform::prepare_std_streams();
    Runner runner(prog, stream);
    try {
        Options opt;
        if (const int status = parse(prog, platform::arguments(argc, argv), opt); status >= 0)
            return status;
        if (opt.help)
            return print(prog, std::string(prog.usage) + kOperandsAndOptions);
        if (opt.version)
            return print(prog, std::string(prog.name) + " " + FILTERS_VERSION + "\n");
        return runner.run(opt);
    } catch (const std::bad_alloc&) {
        return runner.out_of_memory();
    }
}

} // namespace filters
