// exprnorm's kernel for NEON.
#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "kernel_tables.h"
#include "rules.h"
#include "simd/neon.h"

namespace filters::simd::neon {
#include "kernel_generic.h"
} // namespace filters::simd::neon

namespace exprnorm::detail {
// The template argument fixes table compaction for this set. The block may be empty, since
// Rewriter::feed may hold back its only byte.
char* rewrite_neon(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry, char* w)
{
    using filters::simd::Pack;
    // The qualified name picks the copy of rewrite that the include above places in this set's
    // namespace.
    return filters::simd::neon::exprnorm_kernel::rewrite<Pack::table>(in, n, next, carry, w);
}
} // namespace exprnorm::detail

