// Throughput of the exprnorm rewriting core, without I/O: the block path
// (feed) against the byte-at-a-time reference (feed_scalar).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "filter_main.h"
#include "outbuf.h"
#include "rewriter.h"
#include "textgen.h"

namespace {

// Large enough that the text does not sit in the first cache levels, small
// enough that an iteration stays in the milliseconds.
constexpr std::size_t kInputBytes = 4 << 20;
constexpr std::uint64_t kSeed = 1;

using Feed = void (exprnorm::Rewriter::*)(std::string_view, filters::OutBuf&);

const std::string& input(benchtext::Kind kind)
{
    static const std::string lines = benchtext::generate(benchtext::Kind::expr, kSeed, kInputBytes);
    static const std::string one_line =
        benchtext::generate(benchtext::Kind::longline, kSeed, kInputBytes);
    return kind == benchtext::Kind::longline ? one_line : lines;
}

// Feeds the input in the program's read-block size and drops the output of
// each block, as the program does once it has written it.
void rewrite_blocks(benchmark::State& state, Feed feed, benchtext::Kind kind)
{
    const std::string_view in = input(kind);
    filters::OutBuf out;
    for (auto _ : state) {
        exprnorm::Rewriter rewriter;
        for (std::size_t off = 0; off < in.size(); off += filters::kReadBlock) {
            out.clear();
            (rewriter.*feed)(in.substr(off, filters::kReadBlock), out);
            benchmark::DoNotOptimize(out.data());
        }
        out.clear();
        rewriter.finish(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

BENCHMARK_CAPTURE(rewrite_blocks, feed_lines, &exprnorm::Rewriter::feed, benchtext::Kind::expr);
BENCHMARK_CAPTURE(rewrite_blocks, scalar_lines, &exprnorm::Rewriter::feed_scalar,
                  benchtext::Kind::expr);
BENCHMARK_CAPTURE(rewrite_blocks, feed_one_line, &exprnorm::Rewriter::feed,
                  benchtext::Kind::longline);
BENCHMARK_CAPTURE(rewrite_blocks, scalar_one_line, &exprnorm::Rewriter::feed_scalar,
                  benchtext::Kind::longline);

} // namespace

BENCHMARK_MAIN();
