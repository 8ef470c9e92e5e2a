// Throughput of the dpfixup core, without I/O, on generated fixed-form
// Fortran fed in the program's read-block size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "filter_main.h"
#include "fixup.h"
#include "outbuf.h"
#include "textgen.h"

namespace {

constexpr std::size_t kInputBytes = 4 << 20;
constexpr std::uint64_t kSeed = 1;

void fixup_blocks(benchmark::State& state)
{
    static const std::string text =
        benchtext::generate(benchtext::Kind::fortran, kSeed, kInputBytes);
    const std::string_view in = text;
    filters::OutBuf out;
    for (auto _ : state) {
        dpfixup::Fixup fixup;
        for (std::size_t off = 0; off < in.size(); off += filters::kReadBlock) {
            out.clear();
            fixup.feed(in.substr(off, filters::kReadBlock), out);
            benchmark::DoNotOptimize(out.data());
        }
        out.clear();
        fixup.finish(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

BENCHMARK(fixup_blocks);

} // namespace

BENCHMARK_MAIN();
