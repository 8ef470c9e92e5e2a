/*
 * Runs the probe on the SSE2 vector layer; compaction is by table and `in.pack` goes unread.
 */
#include "simd_probe.h"
#include "simd/sse2.h"

namespace filters::simd::sse2 {
#include "simd_probe_generic.h"
} // namespace filters::simd::sse2

void probe_sse2(const ProbeIn& in, ProbeOut& out)
{
    filters::simd::sse2::simd_probe::run(in, out);
    filters::simd::sse2::simd_probe::pack<filters::simd::Pack::table>(in, out);
}

