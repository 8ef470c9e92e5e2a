// exprnorm's kernel for SSE2.
#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "kernel_tables.h"
#include "rules.h"
#include "simd/sse2.h"

namespace filters::simd::sse2 {
#include "kernel_generic.h"
} // namespace filters::simd::sse2

namespace exprnorm::detail {
// The carry goes by reference because one input spans many calls, and each call must start from
// the state the last one left.
char* rewrite_sse2(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry, char* w)
{
    using filters::simd::Pack;
    // Returns the position after the last byte written, from which the caller counts its output.
    return filters::simd::sse2::exprnorm_kernel::rewrite<Pack::table>(in, n, next, carry, w);
}
} // namespace exprnorm::detail

