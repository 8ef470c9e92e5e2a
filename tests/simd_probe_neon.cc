/*
 * Runs the probe on the NEON vector layer, compacting by table without looking at `in.pack`.
 */
#include "simd_probe.h"
#include "simd/neon.h"

namespace filters::simd::neon {
#include "simd_probe_generic.h"
} // namespace filters::simd::neon

void probe_neon(const ProbeIn& in, ProbeOut& out)
{
    filters::simd::neon::simd_probe::run(in, out);
    filters::simd::neon::simd_probe::pack<filters::simd::Pack::table>(in, out);
}

