// dpfixup's vector algorithms for SSE2.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scans.h"
#include "simd/sse2.h"

namespace filters::simd::sse2 {
#include "scan_generic.h"
} // namespace filters::simd::sse2

namespace dpfixup::detail {
Scans scans_sse2()
{
    namespace s = filters::simd::sse2::dpfixup_scan;
    return {s::classify, s::put_letters, s::copy_scan, s::token_stop, s::line_end_in_margin};
}
} // namespace dpfixup::detail

