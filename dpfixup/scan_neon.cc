// dpfixup's vector algorithms for NEON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scans.h"
#include "simd/neon.h"

namespace filters::simd::neon {
#include "scan_generic.h"
} // namespace filters::simd::neon

namespace dpfixup::detail {
Scans scans_neon()
{
    namespace s = filters::simd::neon::dpfixup_scan;
    return {s::classify, s::put_letters, s::copy_scan, s::token_stop, s::line_end_in_margin};
}
} // namespace dpfixup::detail

