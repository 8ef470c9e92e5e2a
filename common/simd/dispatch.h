#ifndef FILTERS_SIMD_DISPATCH_H
#define FILTERS_SIMD_DISPATCH_H

// The one place that asks the processor which instruction sets it has, and
// picks the set every vector algorithm uses.
//
// Each algorithm is compiled once per set of this architecture (SSE2 and
// AVX2 on x86-64, NEON on 64-bit ARM, and the scalar set everywhere), each
// copy in that set's namespace; the algorithm maps a Set to its copy.

#include <optional>
#include <span>
#include <string_view>

#if defined(__x86_64__)
#define FILTERS_SIMD_X86_64 1
#elif defined(__aarch64__)
#define FILTERS_SIMD_AARCH64 1
#endif

namespace filters::simd {

enum class Set { scalar, sse2, avx2, neon };

std::string_view name(Set set);
// The set of that name ("scalar", "sse2", "avx2", "neon"), if any.
std::optional<Set> parse(std::string_view name);

// The sets this processor runs, best first; the scalar set is always there,
// last. Asked of the processor once.
std::span<const Set> supported();

// The environment variable that picks a set, for tests and comparisons:
// FILTERS_SIMD=scalar|sse2|avx2|neon.
inline constexpr const char* kEnvVar = "FILTERS_SIMD";

// The set that `requested` names when it is one of `supported`, else the
// first of `supported`: an unknown name or a set this processor lacks never
// stops a program. `requested` may be null.
Set choose(const char* requested, std::span<const Set> supported);

// The set the algorithms use: chosen once, at the first call, from
// supported() and FILTERS_SIMD; or the one a Force in scope names.
Set active();

// Test hook: while it lives, active() returns `set`, which must be one of
// supported(). Not for use from several threads.
class Force {
public:
    explicit Force(Set set);
    ~Force();
    Force(const Force&) = delete;
    Force& operator=(const Force&) = delete;

private:
    std::optional<Set> before_;
};

} // namespace filters::simd

#endif
