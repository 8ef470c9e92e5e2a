/*
 * Turns an instruction set chosen at run time into the table of algorithms compiled for it.
 */
#include "kernels.h"

namespace dpfixup::detail {

Kernels kernels_for(filters::simd::Set set)
{
    using filters::simd::Set;
    switch (set) {
#define DPFIXUP_CASE(name)                                                                         \
    case Set::name: return kernels_##name();
        // Expands to one case per listed set; any other value gets the scalar table.
        FILTERS_SIMD_SETS(DPFIXUP_CASE)
#undef DPFIXUP_CASE
    default: return kernels_scalar();
    }
}

} // namespace dpfixup::detail
