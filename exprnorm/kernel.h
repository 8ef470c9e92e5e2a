#ifndef EXPRNORM_KERNEL_H
#define EXPRNORM_KERNEL_H

#include <cstddef>
#include <cstdint>

#include "rules.h"
#include "simd/dispatch.h"
#include "simd/sets.h"

namespace exprnorm::detail {

// What the kernel carries from the bytes before a chunk into the chunk:
// every rule looks at most one byte back, except the '#' line, which the
// kernel follows through its chunks.
struct Carry {
    unsigned char prev = rules::kNewline; // the byte before; a newline where there was none
    std::uint64_t hash_line = 0;          // 1 when the byte before was inside a '#' line, not its newline
};

// Rewrites in[0, n) and writes the output at `w`, returning the new write
// position; `next` is the input byte after in[n - 1], or
// rules::kNoSuccessor at the end of the input (the kernel decides every byte
// of in[0, n), so `next` must be known for the bytes that look ahead).
// `carry` comes in for the byte before in[0] and goes out for in[n - 1].
// Writes no more than n + 64 bytes from `w`: 64 bytes at a time are stored,
// of which only the kept ones count.
using Kernel = char* (*)(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry,
                         char* w);

// The kernel of each set of simd/sets.h, one function a set
// (kernel_<set>.cc): the kernel in the form of compaction `pack`, or null
// where the set is not compiled in that form.
#define EXPRNORM_KERNEL_OF(set) Kernel kernel_##set(filters::simd::Pack pack);
FILTERS_SIMD_SETS(EXPRNORM_KERNEL_OF)
#undef EXPRNORM_KERNEL_OF

// The kernel compiled for `set` in the form `pack`; null where this build
// has no such kernel.
Kernel compiled_kernel(filters::simd::Set set, filters::simd::Pack pack);

// The kernel compiled for `set`, which must be one of this architecture's,
// with the compaction `pack`, which must be one of filters::simd::packs(set).
Kernel kernel_for(filters::simd::Set set, filters::simd::Pack pack);

} // namespace exprnorm::detail

#endif
