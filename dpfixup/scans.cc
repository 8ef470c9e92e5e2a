#include "scans.h"

namespace dpfixup::detail {

Scans scans_for(filters::simd::Set set)
{
    using filters::simd::Set;
    switch (set) {
#if defined(FILTERS_SIMD_X86_64)
    case Set::avx2: return scans_avx2();
    case Set::sse2: return scans_sse2();
#elif defined(FILTERS_SIMD_AARCH64)
    case Set::neon: return scans_neon();
#endif
    default: return scans_scalar();
    }
}

} // namespace dpfixup::detail
