// Throughput of the dpfixup core, without I/O, on generated fixed-form
// Fortran fed in the program's read-block size, by each way of writing
// lines.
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

void fixup_blocks(benchmark::State& state, dpfixup::Fixup::Path path)
{
    static const std::string text =
        benchtext::generate(benchtext::Kind::fortran, kSeed, kInputBytes);
    const std::string_view in = text;
    filters::OutBuf out;
    for (auto _ : state) {
        dpfixup::Fixup fixup(path);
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

BENCHMARK_CAPTURE(fixup_blocks, many_lines, dpfixup::Fixup::Path::blocks);
BENCHMARK_CAPTURE(fixup_blocks, line_by_line, dpfixup::Fixup::Path::lines);
BENCHMARK_CAPTURE(fixup_blocks, stages, dpfixup::Fixup::Path::stages);

} // namespace

BENCHMARK_MAIN();
