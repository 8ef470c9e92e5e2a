#ifndef FILTERS_SIMD_DISPATCH_H
#define FILTERS_SIMD_DISPATCH_H

// The one place that asks the processor which instruction sets it has, and
// picks the set every vector algorithm uses, and the form of compaction
// (Pack) it uses with that set.
//
// Each algorithm is compiled once per set of this architecture, as the
// list of sets in common/simd/CMakeLists.txt names them (SSE2 and AVX2 on
// x86-64, NEON on 64-bit ARM, and the scalar set everywhere; simd/sets.h
// has it for the code), each copy in that set's namespace; the algorithm
// maps a Set to its copy.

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

// The forms of compaction: writing the bytes of a vector that a mask keeps,
// in order, with no gaps. `table` shuffles with indices from a table (or,
// where a set has no byte shuffle, copies through one), and every set has
// it; `pext` gathers 8 bytes at a time with BMI2's parallel bit extract,
// which only the AVX2 set is compiled for.
enum class Pack { table, pext };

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

std::string_view name(Pack pack);
// The form of that name ("table", "pext"), if any.
std::optional<Pack> parse_pack(std::string_view name);

// The forms that the algorithms of `set` are compiled in, `table` first.
std::span<const Pack> packs(Set set);

// Whether this processor runs pext about as fast as a shift. Every x86-64
// processor with AVX2 has BMI2, but AMD's before family 0x19 (Zen 3) run
// pext in microcode, at tens to hundreds of cycles an instruction, which
// makes it far slower there than the table. Asked of the processor once;
// false where it cannot tell.
bool fast_pext();

// The environment variable that picks a form of compaction, for
// comparisons: FILTERS_PACK=table|pext.
inline constexpr const char* kPackEnvVar = "FILTERS_PACK";

// The form that `requested` names when `set` is compiled in it, else pext
// where `set` has it and the processor runs it fast, else the table.
// `requested` may be null.
Pack choose_pack(const char* requested, Set set, bool fast_pext);

// The form the algorithms use with `set`: from FILTERS_PACK and
// fast_pext().
Pack active_pack(Set set);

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
