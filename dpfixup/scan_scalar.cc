// dpfixup's vector algorithms for the scalar set: the portable fallback and the reference.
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
#include "simd/scalar.h"

namespace filters::simd::scalar {
#include "scan_generic.h"
#include "blockwriter_generic.h"
#include "joiner_generic.h"
} // namespace filters::simd::scalar

namespace dpfixup::detail {
Scans scans_scalar()
{
    namespace b = filters::simd::scalar::dpfixup_blocks;
    namespace s = filters::simd::scalar::dpfixup_scan;
    namespace j = filters::simd::scalar::dpfixup_join;
    return {s::classify, s::put_letters, b::write_lines, s::special_words, s::token_stop, s::line_end_in_margin,
            j::join_lines};
}
} // namespace dpfixup::detail

