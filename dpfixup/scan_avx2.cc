// dpfixup's vector algorithms for AVX2, inside a target region (see simd/target.h).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "constant_masks.h"
#include "joiner.h"
#include "scans.h"
#include "stages.h"
#include "simd/avx2.h"

// The region opens after the headers above, so their inline functions are not compiled for AVX2 by
// it.
FILTERS_AVX2_REGION_BEGIN
namespace filters::simd::avx2 {
#include "scan_generic.h"
#include "blockwriter_generic.h"
#include "joiner_generic.h"
} // namespace filters::simd::avx2

namespace dpfixup::detail {
Scans scans_avx2()
{
    namespace b = filters::simd::avx2::dpfixup_blocks;
    namespace s = filters::simd::avx2::dpfixup_scan;
    namespace j = filters::simd::avx2::dpfixup_join;
    // Positional, in the order of the fields of Scans; each field has a signature of its own, so
    // two entries swapped by mistake do not compile.
    return {s::classify, s::put_letters, b::write_lines, s::special_words, s::token_stop, s::line_end_in_margin,
            j::join_lines};
}
} // namespace dpfixup::detail

FILTERS_AVX2_REGION_END
