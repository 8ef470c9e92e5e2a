// Throughput of the dpfixup core, without I/O, on generated fixed-form
// Fortran fed in the program's read-block size, by each way of writing
// lines, on the dense text as one long line, which the block writer
// takes in parts cut at safe bytes, and on quoted expression text in
// lines of 4 KiB; and of two parts of the block writer: the joining of
// split tokens and the classification of words, by each instruction set.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "classify.h"
#include "kernels.h"
#include "simd/dispatch.h"
#include "filter_main.h"
#include "fixup.h"
#include "staged.h"
#include "joiner.h"
#include "outbuf.h"
#include "textgen.h"

namespace {

constexpr std::size_t kInputBytes = 4 << 20;
constexpr std::uint64_t kSeed = 1;

// Generated Fortran of the benchmark's kinds: `fortran`, or the
// edit-dense `fortran_dense`.
const std::string& input(benchtext::Kind kind = benchtext::Kind::fortran)
{
    static const std::string text =
        benchtext::generate(benchtext::Kind::fortran, kSeed, kInputBytes);
    static const std::string dense =
        benchtext::generate(benchtext::Kind::fortran_dense, kSeed, kInputBytes);
    return kind == benchtext::Kind::fortran_dense ? dense : text;
}

// The dense text with its newlines made blanks: a single line.
const std::string& long_line()
{
    static const std::string text = [] {
        std::string s = input(benchtext::Kind::fortran_dense);
        for (char& c : s)
            c = c == '\n' ? ' ' : c;
        return s;
    }();
    return text;
}

// The benchmark's one-line text (expression text, about 3 % of it
// quotes) with a newline every 4 KiB: lines that the block writer takes
// whole, not in parts as it takes the single line.
const std::string& quoted_lines()
{
    constexpr std::size_t kLine = 4096;
    static const std::string text = [] {
        std::string s = benchtext::generate(benchtext::Kind::longline, kSeed, kInputBytes);
        for (std::size_t i = kLine; i < s.size(); i += kLine)
            s[i] = '\n';
        return s;
    }();
    return text;
}

// Feeds `in` in the program's read-block size to the objects `make` makes,
// one a run.
template <class Make>
void feed_text(benchmark::State& state, Make make, std::string_view in)
{
    filters::OutBuf out;
    for (auto _ : state) {
        auto fixup = make();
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

void fixup_text(benchmark::State& state, std::string_view in)
{
    feed_text(state, [] { return dpfixup::Fixup(); }, in);
}

void fixup_blocks(benchmark::State& state, benchtext::Kind kind)
{
    fixup_text(state, input(kind));
}

// The staged reference on the same text.
void fixup_stages(benchmark::State& state, benchtext::Kind kind)
{
    feed_text(state, [] { return dpfixup::detail::StagedLoop(); }, input(kind));
}

// The dense text as one line, which the block writer takes in parts, up
// to a safe byte at a time (fixup.h), as it comes in each read.
void fixup_one_line(benchmark::State& state) { fixup_text(state, long_line()); }

void fixup_quoted_lines(benchmark::State& state) { fixup_text(state, quoted_lines()); }

// The whole lines of each block, joined a stretch at a time as the
// block writer takes them; a split line it hands over is stepped over.
void join(benchmark::State& state)
{
    const std::string_view text = input();
    dpfixup::detail::Joined joined;
    for (auto _ : state) {
        for (std::size_t off = 0; off < text.size(); off += filters::kReadBlock) {
            std::string_view in = text.substr(off, filters::kReadBlock);
            in = in.substr(0, in.rfind('\n') + 1);
            while (!in.empty()) {
                const dpfixup::detail::Taken taken = joined.join(in, dpfixup::kStretch, dpfixup::detail::kernels());
                in.remove_prefix(taken.bytes);
                if (taken.split)
                    in.remove_prefix(std::min(in.size(), in.find('\n') + 1));
                benchmark::DoNotOptimize(joined.text_in_place().data());
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void classify(benchmark::State& state, std::size_t which)
{
    const auto sets = filters::simd::supported();
    if (which >= sets.size()) {
        state.SkipWithError("set not supported here");
        return;
    }
    state.SetLabel(std::string(filters::simd::name(sets[which])));
    const auto classify = dpfixup::detail::kernels_for(sets[which]).classify;
    const std::string_view text = input();
    const std::size_t words = text.size() / dpfixup::detail::kWordBits;
    std::vector<dpfixup::detail::WordClasses> classes(words);
    for (auto _ : state) {
        classify(text.data(), words, classes.data());
        benchmark::DoNotOptimize(classes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(fixup_blocks, many_lines, benchtext::Kind::fortran);
BENCHMARK_CAPTURE(fixup_stages, fortran, benchtext::Kind::fortran);
BENCHMARK_CAPTURE(fixup_blocks, many_lines_dense, benchtext::Kind::fortran_dense);
BENCHMARK_CAPTURE(fixup_stages, dense, benchtext::Kind::fortran_dense);
BENCHMARK(fixup_one_line);
BENCHMARK(fixup_quoted_lines);
BENCHMARK(join);
BENCHMARK_CAPTURE(classify, fastest, 0);
BENCHMARK_CAPTURE(classify, second, 1);
BENCHMARK_CAPTURE(classify, third, 2);

} // namespace

BENCHMARK_MAIN();
