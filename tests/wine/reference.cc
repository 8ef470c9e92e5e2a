// The wine harness's helper: writes random inputs and the output the slow
// references give for them, so that each .exe can be compared with them
// byte for byte. Files only, opened in binary mode, so that the helper
// itself needs no stream handling of the platform's.
//
// usage: reference input KIND SEED BYTES OUT   a random input of about BYTES
//                                              bytes: KIND is expr, fortran
//                                              or bytes
//        reference exprnorm IN OUT             the byte-at-a-time reference
//        reference dpfixup IN OUT              the stages one after the other
//        reference sets                        the instruction sets this
//                                              processor runs, and the one
//                                              the programs use
#include "fixup.h"
#include "outbuf.h"
#include "reference.h"
#include "simd/dispatch.h"
#include "staged.h"
#include "textgen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Bytes that a text-mode stream would change or stop at, and the ones both
// programs treat specially.
constexpr std::string_view kAwkward = "\r\n\x1a\0\xff\\\"[]*=. \t#"sv;
// Generated text gets one awkward byte at about every this many bytes.
constexpr std::uint32_t kMutationSpacing = 40;
// Input blocks the references are fed in, cut at random up to this size.
constexpr std::uint32_t kMaxBlock = 5000;

bool read_file(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file(const char* path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out.flush());
}

// Generated text of the kind the programs are made for, with awkward bytes
// put in, replaced and taken out at random; or random bytes dense in them.
std::string random_input(std::string_view kind, std::uint64_t seed, std::size_t bytes)
{
    benchtext::Rng rng(seed);
    std::string text;
    benchtext::Kind gen_kind;
    if (kind == "bytes") {
        while (text.size() < bytes)
            text += rng.percent(50) ? kAwkward[rng.below(kAwkward.size())]
                                    : static_cast<char>(rng.below(256));
        return text;
    }
    if (!benchtext::parse_kind(kind, gen_kind))
        return text;
    text = benchtext::generate(gen_kind, seed, bytes);
    for (std::size_t at = rng.below(kMutationSpacing); at < text.size();
         at += 1 + rng.below(2 * kMutationSpacing)) {
        const char c = kAwkward[rng.below(kAwkward.size())];
        switch (rng.below(3)) {
        case 0: text.insert(at, 1, c); break;
        case 1: text[at] = c; break;
        default: text.erase(at, 1); break;
        }
    }
    return text;
}

// Feeds `in` to `core` in random blocks, as reads would cut it.
template <class Core>
std::string run_in_blocks(Core& core, std::string_view in)
{
    benchtext::Rng rng(in.size());
    filters::OutBuf out;
    while (!in.empty()) {
        const std::size_t n = std::min<std::size_t>(in.size(), rng.below(kMaxBlock + 1));
        core.feed(in.substr(0, n), out);
        in.remove_prefix(n);
    }
    core.finish(out);
    return out.str();
}

int usage()
{
    std::fputs("usage: reference input KIND SEED BYTES OUT\n"
               "       reference exprnorm|dpfixup IN OUT\n"
               "       reference sets\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string_view mode = argv[1];
    if (mode == "sets" && argc == 2) {
        std::printf("supported:");
        for (const auto set : filters::simd::supported())
            std::printf(" %s", std::string(filters::simd::name(set)).c_str());
        std::printf("\nactive: %s\n", std::string(filters::simd::name(filters::simd::active())).c_str());
        return 0;
    }
    if (mode == "input" && argc == 6) {
        const std::string text =
            random_input(argv[2], std::strtoull(argv[3], nullptr, 10),
                         static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10)));
        if (text.empty() || !write_file(argv[5], text)) {
            std::fprintf(stderr, "reference: cannot make input %s\n", argv[5]);
            return 1;
        }
        return 0;
    }
    if ((mode == "exprnorm" || mode == "dpfixup") && argc == 4) {
        std::string in;
        if (!read_file(argv[2], in)) {
            std::fprintf(stderr, "reference: cannot read %s\n", argv[2]);
            return 1;
        }
        std::string out;
        if (mode == "exprnorm") {
            exprnorm::ReferenceRewriter r;
            out = run_in_blocks(r, in);
        } else {
            dpfixup::detail::StagedLoop f;
            out = run_in_blocks(f, in);
        }
        if (!write_file(argv[3], out)) {
            std::fprintf(stderr, "reference: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    return usage();
}
