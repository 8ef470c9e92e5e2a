// Throughput of the exprnorm rewriting core, without I/O: the kernel of
// each instruction set this machine runs, in each of its forms of
// compaction, against the byte-at-a-time reference, on generated
// expression lines, on one long line, on lines made edit-dense, and on
// bench/run's edit-dense lines (expr-dense).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "filter_main.h"
#include "outbuf.h"
#include "reference.h"
#include "rewriter.h"
#include "simd/dispatch.h"
#include "textgen.h"

namespace {

// Large enough that the text does not sit in the first cache levels, small
// enough that an iteration stays in the milliseconds.
constexpr std::size_t kInputBytes = 4 << 20;
constexpr std::uint64_t kSeed = 1;

enum class Input { lines, one_line, dense, expr_dense };

// The generated lines with more edits: one line in five ends in " *\",
// one in twenty is a '#' line, one in ten gets quotes and "==", and about
// every third '*' is doubled and every third blank gets a point beside it.
std::string make_dense(std::string_view lines)
{
    std::mt19937 rng(kSeed);
    auto one_in = [&rng](unsigned n) { return rng() % n == 0; };
    std::string out;
    out.reserve(lines.size() * 5 / 4);
    while (!lines.empty()) {
        const std::size_t nl = lines.find('\n');
        std::string_view line = lines.substr(0, nl);
        lines.remove_prefix(nl == std::string_view::npos ? lines.size() : nl + 1);
        if (one_in(20))
            out += '#';
        if (one_in(10))
            out += "\"c\" == ";
        for (char c : line) {
            out += c;
            if (c == '*' && one_in(3))
                out += '*';
            else if (c == ' ' && one_in(3))
                out += ". ";
        }
        if (one_in(5))
            out += " *\\";
        out += '\n';
    }
    return out;
}

const std::string& input(Input kind)
{
    static const std::string lines = benchtext::generate(benchtext::Kind::expr, kSeed, kInputBytes);
    static const std::string one_line =
        benchtext::generate(benchtext::Kind::longline, kSeed, kInputBytes);
    static const std::string dense = make_dense(lines);
    static const std::string expr_dense =
        benchtext::generate(benchtext::Kind::expr_dense, kSeed, kInputBytes);
    return kind == Input::lines      ? lines
           : kind == Input::one_line ? one_line
           : kind == Input::dense    ? dense
                                     : expr_dense;
}

// Feeds the input in the program's read-block size and drops the output of
// each block, as the program does once it has written it.
template <class R>
void rewrite_blocks(benchmark::State& state, R make, Input kind)
{
    const std::string_view in = input(kind);
    filters::OutBuf out;
    for (auto _ : state) {
        auto rewriter = make();
        for (std::size_t off = 0; off < in.size(); off += filters::kReadBlock) {
            out.clear();
            rewriter.feed(in.substr(off, filters::kReadBlock), out);
            benchmark::DoNotOptimize(out.data());
        }
        out.clear();
        rewriter.finish(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void register_all()
{
    const std::pair<const char*, Input> inputs[] = {{"lines", Input::lines},
                                                    {"one_line", Input::one_line},
                                                    {"dense", Input::dense},
                                                    {"expr_dense", Input::expr_dense}};
    for (const auto& [input_name, kind] : inputs) {
        for (const auto set : filters::simd::supported()) {
            for (const auto pack : filters::simd::packs(set)) {
                const std::string name = std::string(filters::simd::name(set)) + "/" +
                                         std::string(filters::simd::name(pack)) + "/" + input_name;
                benchmark::RegisterBenchmark(name.c_str(), [set, pack, kind = kind](benchmark::State& s) {
                    rewrite_blocks(s, [set, pack] { return exprnorm::Rewriter(set, pack); }, kind);
                });
            }
        }
        const std::string name = std::string("reference/") + input_name;
        benchmark::RegisterBenchmark(name.c_str(), [kind = kind](benchmark::State& s) {
            rewrite_blocks(s, [] { return exprnorm::ReferenceRewriter(); }, kind);
        });
    }
}

} // namespace

int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
