#include "simd/dispatch.h"

#include <array>
#include <cstdlib>
#include <string>
#include <stdexcept>

namespace filters::simd {
namespace {

std::optional<Set> forced;

std::span<const Set> ask_processor()
{
#if defined(FILTERS_SIMD_X86_64)
    static constexpr std::array all = {Set::avx2, Set::sse2, Set::scalar};
    __builtin_cpu_init();
    // The AVX2 region also uses BMI1, BMI2 and POPCNT.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return std::span<const Set>(all).subspan(avx2 ? 0 : 1);
#elif defined(FILTERS_SIMD_AARCH64)
    static constexpr std::array all = {Set::neon, Set::scalar};
    return all;
#else
    static constexpr std::array all = {Set::scalar};
    return all;
#endif
}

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
