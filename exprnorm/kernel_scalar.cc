// exprnorm's kernel for the scalar set: the portable fallback.
#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "kernel_tables.h"
#include "rules.h"
#include "simd/scalar.h"

namespace filters::simd::scalar {
#include "kernel_generic.h"
} // namespace filters::simd::scalar

namespace exprnorm::detail {
char* rewrite_scalar(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry, char* w)
{
    using filters::simd::Pack;
    return filters::simd::scalar::exprnorm_kernel::rewrite<Pack::table>(in, n, next, carry, w);
}
} // namespace exprnorm::detail

