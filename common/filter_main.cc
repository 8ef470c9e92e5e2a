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
#include "quote.h"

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
    "                     succeeded (FILE may be one of the inputs); a FIFO or\n"
    "                     a device is written directly\n"
    "  -i, --in-place     convert each FILE on its own and replace it, only\n"
    "                     once its own conversion has succeeded\n"
    "      --help         show this text and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 if a file could not be read or written,\n"
    "2 for a wrong command line.\n";

// Says "prog: what: reason", `what` as it is ("write error").
void report(const Program& prog, std::string_view what, int err)
{
    std::fprintf(stderr, "%s: %.*s: %s\n", prog.name, static_cast<int>(what.size()), what.data(),
                 platform::error_text(err));
}

// Says "prog: FILE: reason", the name quoted where it must be.
void report_file(const Program& prog, std::string_view name, int err)
{
    report(prog, quote_name(name), err);
}

// Says "prog: FILE: reason" where the reason is this program's own.
void report_file(const Program& prog, std::string_view name, const char* reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", prog.name, quote_name(name).c_str(), reason);
}

// Says "prog: STEP 'NAME': reason", the name always quoted.
void report_step(const Program& prog, const char* step, std::string_view name, int err)
{
    std::fprintf(stderr, "%s: %s %s: %s\n", prog.name, step, quote_name_always(name).c_str(),
                 platform::error_text(err));
}

// ---- the command line ------------------------------------------------------

struct Options {
    std::vector<std::string> files;
    std::string output; // -o FILE; empty for standard output, as FILE is never empty
    bool in_place = false;
    bool help = false;
    bool version = false;
};

int usage_error(const Program& prog, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", prog.name,
                 message.c_str(), prog.name);
    return kExitUsage;
}

// Takes FILE of -o. An empty name is a mistake (an unset variable), never
// standard output; a second -o may only repeat the first.
int set_output(const Program& prog, Options& opt, const std::string& file)
{
    if (file.empty())
        return usage_error(prog, "empty output file name");
    if (!opt.output.empty() && opt.output != file)
        return usage_error(prog, "multiple output files specified");
    opt.output = file;
    return -1;
}

// What -i cannot do, checked once the whole command line is known.
int check_in_place(const Program& prog, const Options& opt)
{
    if (!opt.in_place)
        return -1;
    if (!opt.output.empty())
        return usage_error(prog, "-i and -o cannot be used together");
    if (opt.files.empty())
        return usage_error(prog, "-i needs a FILE");
    if (std::find(opt.files.begin(), opt.files.end(), kStdinName) != opt.files.end())
        return usage_error(prog, "-i cannot rewrite standard input");
    return -1;
}

// Parses the arguments after the program's name, as getopt_long would with
// the long options --help, --version, --in-place and --output (each may be
// shortened to a prefix) and the short options -i and -o, which may be
// grouped (-io FILE). Options and operands may be mixed; "--" ends the
// options. Returns -1 to go on, else the exit status.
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
                std::string file;
                if (eq != std::string::npos)
                    file = arg.substr(eq + 1);
                else if (i + 1 < args.size())
                    file = args[++i];
                else
                    return usage_error(prog, "option '--output' requires an argument");
                if (const int status = set_output(prog, opt, file); status >= 0)
                    return status;
            } else if (is("in-place") || is("help") || is("version")) {
                const char* full = is("in-place") ? "in-place" : is("help") ? "help" : "version";
                if (eq != std::string::npos)
                    return usage_error(prog, std::string("option '--") + full +
                                                 "' doesn't allow an argument");
                if (is("in-place"))
                    opt.in_place = true;
                // The first of --help and --version that is given is answered.
                else if (!opt.help && !opt.version)
                    (is("help") ? opt.help : opt.version) = true;
            } else {
                return usage_error(prog, "unrecognized option '" + arg + "'");
            }
        } else {
            for (std::size_t k = 1; k < arg.size(); ++k) {
                if (arg[k] == 'i') {
                    opt.in_place = true;
                    continue;
                }
                if (arg[k] != 'o')
                    return usage_error(prog, std::string("invalid option -- '") + arg[k] + "'");
                std::string file;
                if (k + 1 < arg.size())
                    file = arg.substr(k + 1);
                else if (i + 1 < args.size())
                    file = args[++i];
                else
                    return usage_error(prog, "option requires an argument -- 'o'");
                if (const int status = set_output(prog, opt, file); status >= 0)
                    return status;
                break;
            }
        }
    }
    if (opt.help || opt.version)
        return -1;
    if (const int status = check_in_place(prog, opt); status >= 0)
        return status;
    if (opt.files.empty())
        opt.files.emplace_back(kStdinName);
    return -1;
}

// ---- the run ---------------------------------------------------------------

// Why a read or write did not go on.
enum class Flow { ok, failed, quiet };

class Runner {
public:
    Runner(const Program& prog, Stream& stream) : prog_(prog), stream_(stream)
    {
        // Output that a writer hands on before its feed returns is written
        // at once; a failure shows when the feed has returned.
        out_.set_drain([this] { (void)write_out(); });
    }

    int run(const Options& opt);
    // After memory ran out: writes what was decided, then reports.
    int out_of_memory();

private:
    // All operands as one stream, to standard output or -o FILE.
    int run_joined(const Options& opt);
    // -i: each operand its own stream, into its own place.
    int run_in_place(const Options& opt);
    // Converts one FILE of -i; returns its status.
    int convert_in_place(const std::string& name, std::vector<platform::FileId>& done);

    // Opens -o FILE: a temporary file beside it, the device or FIFO it is,
    // or standard output when FILE is the file open there.
    bool open_output(const std::string& name);
    // Starts the temporary file that will replace `real`.
    bool open_temp(const std::string& real);
    // Reads one operand to its end, feeding the stream and writing what it
    // decides. Sets `clean` to whether the operand ended without an error.
    Flow pump(int fd, const std::string& name, bool& clean);
    // Writes and empties the output buffer. After a write has failed,
    // nothing more goes to that output: each call empties the buffer and
    // returns the failure.
    Flow write_out();
    // Ends the output: closes it and, for a temporary file, puts it in place.
    int close_output(int status);

    const Program& prog_;
    Stream& stream_;
    OutBuf out_;
    int out_fd_ = platform::kStdout;
    std::string direct_; // -o FILE written directly (a FIFO or a device)
    std::string target_; // the file the temporary file replaces
    std::string temp_;   // where it is written until the run has succeeded
    PageBuffer block_;
    std::size_t fitted_ = 0; // the largest write the output pipe has been fitted to
    Flow written_ = Flow::ok; // how the writes to the output went
};

int Runner::run(const Options& opt)
{
    block_ = make_page_buffer(kReadBlock);
    return opt.in_place ? run_in_place(opt) : run_joined(opt);
}

bool Runner::open_output(const std::string& name)
{
    platform::Target t;
    if (!platform::inspect(name, t)) {
        report_file(prog_, name, errno);
        return false;
    }
    switch (t.kind) {
    case platform::Kind::absent:
        return open_temp(t.path);
    case platform::Kind::regular:
        // The file that standard output already writes (-o /dev/stdout, or
        // its name): written there, as it is opened, appending after >>.
        if (t.on_stdout)
            return true;
        return open_temp(t.path);
    case platform::Kind::direct:
        out_fd_ = platform::open_direct(name);
        if (out_fd_ < 0) {
            report_file(prog_, name, errno);
            return false;
        }
        direct_ = name;
        return true;
    case platform::Kind::directory:
        report_file(prog_, name, EISDIR);
        return false;
    case platform::Kind::socket:
        // A socket cannot be opened as a file; nor is it replaced by one.
        report(prog_, quote_name_always(name), ENXIO);
        return false;
    case platform::Kind::other:
        break;
    }
    report_file(prog_, name, "not a regular file");
    return false;
}

bool Runner::open_temp(const std::string& real)
{
    out_fd_ = platform::create_temp_beside(real, temp_);
    if (out_fd_ < 0) {
        report_step(prog_, "cannot create temporary file in", platform::folder_of(real), errno);
        temp_.clear();
        return false;
    }
    target_ = real;
    return true;
}

int Runner::run_joined(const Options& opt)
{
    if (!opt.output.empty() && !open_output(opt.output))
        return kExitFailure;

    int status = kExitOk;
    // Whether the text read last ended without an error. An operand that
    // cannot be opened, or is skipped, adds no text and leaves the stream
    // as it was, as cat would.
    bool clean = true;
    for (const std::string& name : opt.files) {
        const bool is_stdin = name == kStdinName;
        const int fd = is_stdin ? platform::kStdin : platform::open_input(name);
        if (fd < 0) {
            report_file(prog_, name, errno);
            status = kExitFailure;
            continue;
        }
        if (platform::reads_own_output(fd, out_fd_)) {
            report_file(prog_, name, "input file is output file");
            status = kExitFailure;
            if (!is_stdin)
                platform::close(fd);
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
    // Only an input that ended cleanly has ended: after a read error,
    // whatever more input could still change stays unwritten.
    if (clean) {
        stream_.finish(out_);
        if (write_out() != Flow::ok)
            return close_output(kExitFailure);
    }
    return close_output(status);
}

int Runner::run_in_place(const Options& opt)
{
    out_fd_ = -1; // standard output is not written
    int status = kExitOk;
    // The files converted, before and after: a file named twice, or by
    // another link, is converted once.
    std::vector<platform::FileId> done;
    for (const std::string& name : opt.files)
        if (convert_in_place(name, done) != kExitOk)
            status = kExitFailure;
    return status;
}

int Runner::convert_in_place(const std::string& name, std::vector<platform::FileId>& done)
{
    platform::Target t;
    if (!platform::inspect(name, t)) {
        report_file(prog_, name, errno);
        return kExitFailure;
    }
    if (t.kind == platform::Kind::absent) {
        report_file(prog_, name, ENOENT);
        return kExitFailure;
    }
    if (t.kind != platform::Kind::regular) {
        report_file(prog_, name, "not a regular file");
        return kExitFailure;
    }
    if (std::find(done.begin(), done.end(), t.id) != done.end())
        return kExitOk;
    done.push_back(t.id);

    const int fd = platform::open_input(name);
    if (fd < 0) {
        report_file(prog_, name, errno);
        return kExitFailure;
    }
    if (!open_temp(t.path)) {
        platform::close(fd);
        return kExitFailure;
    }
    // The file that takes its place, in case another name leads to it.
    if (platform::FileId id; platform::file_id(out_fd_, id))
        done.push_back(id);
    stream_.reset();
    bool clean = true;
    const Flow flow = pump(fd, name, clean);
    platform::close(fd);
    if (flow != Flow::ok || !clean)
        return close_output(kExitFailure);
    stream_.finish(out_);
    return close_output(write_out() == Flow::ok ? kExitOk : kExitFailure);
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
            if (fd == platform::kStdin)
                report(prog_, "read error", errno);
            else
                report_file(prog_, name, errno);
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
    if (written_ != Flow::ok) {
        out_.clear();
        return written_;
    }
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
            if (platform::reader_gone(err)) {
                written_ = Flow::quiet;
                return written_;
            }
            if (!temp_.empty())
                report_step(prog_, "cannot write", temp_, err);
            else if (!direct_.empty())
                report_file(prog_, direct_, err);
            else
                report(prog_, "write error", err);
            out_.clear();
            written_ = Flow::failed;
            return written_;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    out_.clear();
    return Flow::ok;
}

int Runner::close_output(int status)
{
    out_.clear();
    written_ = Flow::ok; // the next output starts afresh
    if (temp_.empty()) {
        // Some file systems report a failed write only when it is closed.
        if (platform::close(out_fd_) != 0 && status == kExitOk) {
            if (direct_.empty())
                report(prog_, "write error", errno);
            else
                report_file(prog_, direct_, errno);
            status = kExitFailure;
        }
        out_fd_ = -1;
        return status;
    }
    if (status == kExitOk && !platform::sync(out_fd_)) {
        report_step(prog_, "cannot sync", temp_, errno);
        status = kExitFailure;
    }
    if (platform::close(out_fd_) != 0 && status == kExitOk) {
        report_step(prog_, "cannot write", temp_, errno);
        status = kExitFailure;
    }
    out_fd_ = -1;
    if (status == kExitOk && !platform::replace(temp_, target_)) {
        report_step(prog_, "cannot replace", target_, errno);
        status = kExitFailure;
    }
    if (status != kExitOk)
        platform::remove(temp_);
    temp_.clear();
    target_.clear();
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
