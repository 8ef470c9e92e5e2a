#include "simd_probe.h"
#include "simd/avx2.h"

FILTERS_AVX2_REGION_BEGIN
namespace filters::simd::avx2 {
#include "simd_probe_generic.h"
} // namespace filters::simd::avx2

void probe_avx2(const ProbeIn& in, ProbeOut& out) { filters::simd::avx2::simd_probe::run(in, out); }
FILTERS_AVX2_REGION_END

