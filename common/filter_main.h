#ifndef FILTERS_FILTER_MAIN_H
#define FILTERS_FILTER_MAIN_H

#include <cstddef>
#include <string_view>

#include "outbuf.h"

namespace filters {

// A streaming rewriter. feed() takes the next block of input and appends to
// `out` all output it can already decide; finish() appends what it held back
// once the input has ended. The output must not depend on how the input is
// cut into blocks.
class Stream {
public:
    virtual ~Stream() = default;
    virtual void feed(std::string_view in, OutBuf& out) = 0;
    virtual void finish(OutBuf& out) = 0;
};

// The Stream of a rewriting core that has feed() and finish() of its own.
template <class Core>
class CoreStream final : public Stream {
public:
    void feed(std::string_view in, OutBuf& out) override { core_.feed(in, out); }
    void finish(OutBuf& out) override { core_.finish(out); }

private:
    Core core_;
};

struct Program {
    const char* name;  // used in messages: "name: write error: ..."
    const char* usage; // printed by --help
};

// Size of each read from standard input.
inline constexpr std::size_t kReadBlock = 256 * 1024;

// Runs `stream` from standard input to standard output and returns the exit
// status: 0 after a clean run, 1 after a read or write error (reported on
// standard error). --help and --version are answered; other arguments are
// ignored.
int run(const Program& prog, int argc, char** argv, Stream& stream);

} // namespace filters

#endif
