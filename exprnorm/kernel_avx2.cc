// exprnorm's kernel for AVX2, inside a target region (see simd/target.h).
#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "kernel_tables.h"
#include "rules.h"
#include "simd/avx2.h"

// Instantiates the generic 64-byte rewrite loop twice over the AVX2 vector layer, so that the two
// entry points differ only in how the kept bytes are compacted.
FILTERS_AVX2_REGION_BEGIN
namespace filters::simd::avx2 {
#include "kernel_generic.h"
} // namespace filters::simd::avx2

namespace exprnorm::detail {
char* rewrite_avx2(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry, char* w)
{
    using filters::simd::Pack;
    // With n == 0 this returns `w` and leaves `carry` as it was.
    return filters::simd::avx2::exprnorm_kernel::rewrite<Pack::table>(in, n, next, carry, w);
}
char* rewrite_avx2_pext(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry, char* w)
{
    using filters::simd::Pack;
    return filters::simd::avx2::exprnorm_kernel::rewrite<Pack::pext>(in, n, next, carry, w);
}
} // namespace exprnorm::detail

// The region ends after the wrappers because the kernel's always_inline functions can be inlined
// only into callers whose target options allow theirs.
FILTERS_AVX2_REGION_END
