#include "simd/dispatch.h"

#include "simd/sets.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <stdexcept>

#if defined(FILTERS_SIMD_X86_64)
#include <cpuid.h>
#endif

namespace filters::simd {
namespace {

std::optional<Set> forced;

// Whether this processor runs `set`, one of the list of sets.
bool runs([[maybe_unused]] Set set)
{
#if defined(FILTERS_SIMD_X86_64)
    if (set == Set::avx2) {
        __builtin_cpu_init();
        // The AVX2 region also uses BMI1, BMI2 and POPCNT.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt");
    }
#endif
    // Every other set of the list is in the architecture's baseline.
    return true;
}

// The sets of the list that this processor runs, in its order.
std::span<const Set> ask_processor()
{
#define FILTERS_SIMD_ENTRY(name) Set::name,
    static constexpr Set listed[] = {FILTERS_SIMD_SETS(FILTERS_SIMD_ENTRY)};
#undef FILTERS_SIMD_ENTRY
    static_assert(listed[std::size(listed) - 1] == Set::scalar, "the scalar set comes last");
    static std::array<Set, std::size(listed)> run;
    std::size_t n = 0;
    for (const Set set : listed)
        if (runs(set))
            run[n++] = set;
    return std::span<const Set>(run.data(), n);
}

#if defined(FILTERS_SIMD_X86_64)
// The first family of AMD's whose pext is not microcoded (Zen 3).
constexpr unsigned kAmdFastPextFamily = 0x19;

bool ask_fast_pext()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return false;
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    // The family as the processor's manuals define it: the base family,
    // plus the extended family where the base is 0xf.
    const unsigned base = eax >> 8 & 0xf;
    const unsigned family = base == 0xf ? base + (eax >> 20 & 0xff) : base;
    // Every Intel processor with BMI2 runs pext at one a cycle.
    // Hygon's are AMD's Zen 1 (family 0x18). Of any other vendor nothing is
    // known, and the table is never much slower.
    if (std::strcmp(vendor, "GenuineIntel") == 0)
        return true;
    if (std::strcmp(vendor, "AuthenticAMD") == 0)
        return family >= kAmdFastPextFamily;
    return false;
}
#endif

} // namespace

std::string_view name(Set set)
{
    switch (set) {
    case Set::scalar: return "scalar";
    case Set::sse2: return "sse2";
    case Set::avx2: return "avx2";
    case Set::neon: return "neon";
    }
    return "?";
}

std::optional<Set> parse(std::string_view text)
{
    for (Set s : {Set::scalar, Set::sse2, Set::avx2, Set::neon})
        if (name(s) == text)
            return s;
    return std::nullopt;
}

std::span<const Set> supported()
{
    static const std::span<const Set> sets = ask_processor();
    return sets;
}

Set choose(const char* requested, std::span<const Set> sets)
{
    if (requested)
        if (const auto want = parse(requested))
            for (Set s : sets)
                if (s == *want)
                    return s;
    return sets.front();
}

std::string_view name(Pack pack)
{
    switch (pack) {
    case Pack::table: return "table";
    case Pack::pext: return "pext";
    }
    return "?";
}

std::optional<Pack> parse_pack(std::string_view text)
{
    for (Pack p : {Pack::table, Pack::pext})
        if (name(p) == text)
            return p;
    return std::nullopt;
}

std::span<const Pack> packs(Set set)
{
    static constexpr std::array all = {Pack::table, Pack::pext};
    return std::span<const Pack>(all).first(set == Set::avx2 ? 2 : 1);
}

bool fast_pext()
{
#if defined(FILTERS_SIMD_X86_64)
    static const bool fast = ask_fast_pext();
    return fast;
#else
    return false;
#endif
}

Pack choose_pack(const char* requested, Set set, bool fast)
{
    const auto forms = packs(set);
    auto has = [&forms](Pack p) {
        for (Pack f : forms)
            if (f == p)
                return true;
        return false;
    };
    if (requested)
        if (const auto want = parse_pack(requested); want && has(*want))
            return *want;
    return fast && has(Pack::pext) ? Pack::pext : Pack::table;
}

Pack active_pack(Set set)
{
    static const char* const requested = std::getenv(kPackEnvVar);
    return choose_pack(requested, set, fast_pext());
}

Set active()
{
    static const Set chosen = choose(std::getenv(kEnvVar), supported());
    return forced ? *forced : chosen;
}

Force::Force(Set set) : before_(forced)
{
    bool known = false;
    for (Set s : supported())
        known |= s == set;
    if (!known)
        throw std::invalid_argument("this processor lacks the instruction set " + std::string(name(set)));
    forced = set;
}

Force::~Force() { forced = before_; }

} // namespace filters::simd
