/*
 * Runs the probe on the scalar vector layer, then compacts by table, whatever form `in.pack`
 * names.
 */
#include "simd_probe.h"
#include "simd/scalar.h"

namespace filters::simd::scalar {
#include "simd_probe_generic.h"
} // namespace filters::simd::scalar

void probe_scalar(const ProbeIn& in, ProbeOut& out)
{
    filters::simd::scalar::simd_probe::run(in, out);
    filters::simd::scalar::simd_probe::pack<filters::simd::Pack::table>(in, out);
}

