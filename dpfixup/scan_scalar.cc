// dpfixup's vector algorithms for the scalar set: the portable fallback and the reference.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scans.h"
#include "simd/scalar.h"

namespace filters::simd::scalar {
#include "scan_generic.h"
} // namespace filters::simd::scalar

namespace dpfixup::detail {
Scans scans_scalar()
{
    namespace s = filters::simd::scalar::dpfixup_scan;
    return {s::classify, s::put_letters, s::copy_scan, s::token_stop, s::line_end_in_margin};
}
} // namespace dpfixup::detail

