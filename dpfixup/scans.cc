/*
 * Picks the table of algorithms compiled for an instruction set, with the scalar table where no
 * case matches.
 */
#include "scans.h"

namespace dpfixup::detail {

Scans scans_for(filters::simd::Set set)
{
    using filters::simd::Set;
    switch (set) {
#define DPFIXUP_CASE(name)                                                                         \
    case Set::name: return scans_##name();
        FILTERS_SIMD_SETS(DPFIXUP_CASE)
#undef DPFIXUP_CASE
    default: return scans_scalar();
    }
}

} // namespace dpfixup::detail
