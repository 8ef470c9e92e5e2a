#ifndef EXPRNORM_KERNEL_H
#define EXPRNORM_KERNEL_H

#include <cstddef>
#include <span>

namespace exprnorm::detail {

// A vector kernel rewrites a chunk of a block at once. It needs each byte's
// input neighbours, so it reads in[pos - 1] and the byte after each chunk.
// It stops where a rule reaches further than one neighbour, and leaves the
// rest to the byte-at-a-time rules:
//   - before a newline that is followed by '#' (a line copied unchanged),
//   - before a run of '*' that a backslash follows (the take-back), or that
//     goes on past the chunk (a backslash may follow later).
// Everywhere else each byte's fate depends only on itself and its two
// neighbours, which the kernel sees.
//
// Called with pos >= 1 and nothing held back by the rules (no blank or '*'
// waiting, no carriage return pending, not inside a '#' line, not at a line
// start). Rewrites while a whole chunk and the byte after it lie before `n`,
// writing at `w` (which has room for the input's size: a chunk's stores never
// reach past the end of that chunk's input, since nothing is ever added).
struct KernelResult {
    std::size_t pos; // first input byte not rewritten
    char* w;         // new write position
};
using Kernel = KernelResult (*)(const unsigned char* in, std::size_t pos, std::size_t n, char* w);

struct NamedKernel {
    const char* name;
    Kernel fn;
};

// The kernels this machine can run, best first; empty where there is none.
// Tests and benchmarks check each of them against the rules.
std::span<const NamedKernel> kernels();

} // namespace exprnorm::detail

#endif
