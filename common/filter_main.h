#ifndef FILTERS_FILTER_MAIN_H
#define FILTERS_FILTER_MAIN_H

#include <cstddef>
#include <optional>
#include <string_view>

#include "outbuf.h"

namespace filters {

// A streaming rewriter. feed() takes the next block of input and appends to
// `out` all output it can already decide; finish() appends what it held back
// once the input has ended. The output must not depend on how the input is
// cut into blocks.
// reset() starts a new stream, as a freshly made one: -i converts each
// file on its own.
class Stream {
public:
    virtual ~Stream() = default;
    virtual void feed(std::string_view in, OutBuf& out) = 0;
    virtual void finish(OutBuf& out) = 0;
    virtual void reset() = 0;
};

// The Stream of a rewriting core that has feed() and finish() of its own.
// A new stream is a new core.
template <class Core>
class CoreStream final : public Stream {
public:
    CoreStream() { core_.emplace(); }
    void feed(std::string_view in, OutBuf& out) override { core_->feed(in, out); }
    void finish(OutBuf& out) override { core_->finish(out); }
    void reset() override { core_.emplace(); }

private:
    std::optional<Core> core_;
};

struct Program {
    const char* name;  // used in messages: "name: write error: ..."
    const char* usage; // what --help prints before the operands and options
};

// Size of each read.
inline constexpr std::size_t kReadBlock = 256 * 1024;

// Exit statuses: a clean run, a failure of input, output or memory, and a
// command line that could not be understood.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The whole command line of a filter: `prog [OPTION]... [FILE]...`.
// Reads the FILEs in order as one stream (standard input where there are
// none, or for `-`), runs `stream` over it and writes the result to
// standard output, or with -o FILE to a temporary file that replaces FILE
// once the run has succeeded (a FIFO or a device is written directly).
// With -i, converts each FILE on its own, in place. Answers --help and
// --version. Every failure is reported on standard error as
// "name: what: reason", file names quoted as a shell would need them;
// returns the exit status.
int run(const Program& prog, int argc, char** argv, Stream& stream);

} // namespace filters

#endif
