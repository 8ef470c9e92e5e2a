/*
 * Runs the probe on the AVX2 vector layer, then compacts again in the form `in.pack` names: pext
 * when asked for, the table otherwise.
 */
#include "simd_probe.h"
#include "simd/avx2.h"

FILTERS_AVX2_REGION_BEGIN
namespace filters::simd::avx2 {
#include "simd_probe_generic.h"
} // namespace filters::simd::avx2

void probe_avx2(const ProbeIn& in, ProbeOut& out)
{
    namespace probe = filters::simd::avx2::simd_probe;
    probe::run(in, out);
    if (in.pack == filters::simd::Pack::pext)
        probe::pack<filters::simd::Pack::pext>(in, out);
    else
        probe::pack<filters::simd::Pack::table>(in, out);
}
FILTERS_AVX2_REGION_END

