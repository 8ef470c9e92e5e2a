#include "dpfixup_driver.h"
#include "dpfixup_reads.h"

#include "fixup.h"
#include "simd/dispatch.h"

#include <algorithm>
#include <set>
#include <vector>

namespace dpfixup_test {

namespace {

using dpfixup::Fixup;

constexpr std::size_t kWord = dpfixup::detail::kWordBits;
constexpr std::size_t kBatch = dpfixup::detail::block::kBatchWords * kWord;
constexpr std::size_t kNone = std::string_view::npos;
// A case longer than this is cut at a sample of its places.
constexpr std::size_t kLongCase = 8 * kWord;

// A line of `n` characters, a directive without quotes: it passes
// unchanged, and the line after it is compared with 0, as at the start of
// the input. A line of one character is an empty line, which the line
// after it is compared with too.
std::string directive(std::size_t n)
{
    std::string line(n, 'f');
    line.front() = '#';
    line.back() = '\n';
    return line;
}

// Such lines, of `n` characters in all and of at most a word each.
std::string filler(std::size_t n)
{
    std::string s;
    while (n - s.size() > kWord + 1)
        s += directive(kWord);
    if (s.size() < n)
        s += directive(n - s.size());
    return s;
}

// What the line after a case cannot change: a case that ends in a whole
// line that does not ask for the next one.
bool ends_in_whole_line(std::string_view in)
{
    return in.ends_with('\n') && !in.ends_with("\\\n") && !in.ends_with("\\\r\n");
}

struct Placement {
    std::size_t at;       // of the case's first byte
    const char* what;     // "word", "batch end", "stretch end"
    std::size_t boundary; // of that end in the input, or kNone
};

// The placements of a case of `in` with the batch or stretch end at
// `boundary`: at each line start and newline of the case, a byte before
// it and a byte after it; or, given an `edge`, at every place within it of
// the case's start or end, and a word outside.
void around(std::string_view in, std::size_t boundary, std::size_t edge, const char* what,
            std::vector<Placement>& out)
{
    const auto len = static_cast<std::ptrdiff_t>(in.size());
    std::set<std::ptrdiff_t> places; // where in the case the end falls
    if (edge > 0) {
        const auto e = static_cast<std::ptrdiff_t>(edge), w = static_cast<std::ptrdiff_t>(kWord);
        for (std::ptrdiff_t p = -w; p <= len + w; ++p)
            if (p <= e || p >= len - e)
                places.insert(p);
    } else {
        places = {-1, 0, len + 1};
        for (std::size_t nl = in.find('\n'); nl != kNone; nl = in.find('\n', nl + 1)) {
            places.insert(static_cast<std::ptrdiff_t>(nl));
            places.insert(static_cast<std::ptrdiff_t>(nl) + 1);
        }
    }
    for (const std::ptrdiff_t p : places)
        if (p <= static_cast<std::ptrdiff_t>(boundary))
            out.push_back({boundary - static_cast<std::size_t>(p), what, boundary});
}

std::vector<Placement> placements(std::string_view in, const Placements& where)
{
    std::vector<Placement> out;
    for (std::size_t at = 0; at < where.words * kWord; ++at)
        out.push_back({at, "word", kNone});
    if (where.batch)
        around(in, kBatch, where.batch_edge, "batch end", out);
    if (where.stretch)
        around(in, dpfixup::kStretch, 0, "stretch end", out);
    return out;
}

// A way of feeding the input: its reads.
struct Feed {
    std::string name;
    std::vector<std::string_view> reads;
};

// The reads of `input` at placement `p`. The block writer takes the whole
// lines of a read, so a cut meets the case's offset in the input only in
// the lines before it, which the input fed whole puts at that offset: a
// case is cut at every place where it starts the input (a long one at
// every place of its first and last kLongCase / 2 characters and at its
// line starts and newlines), one of a word also at every offset of the
// first word; around a batch or stretch end, at that end.
std::vector<Feed> feeds(std::string_view input, std::string_view in, const Placement& p, const Placements& where)
{
    std::vector<Feed> out = {{"fed whole", {input}}};
    auto cut = [&](std::size_t at) {
        const auto place = static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(p.at);
        out.push_back({"cut at place " + std::to_string(place) + " of the case",
                       {input.substr(0, at), input.substr(at)}});
    };
    if (p.at == 0 || (p.at < kWord && in.size() <= kWord)) {
        std::set<std::size_t> places;
        for (std::size_t i = 0; i <= in.size(); ++i)
            if (in.size() <= kLongCase || i <= kLongCase / 2 || i + kLongCase / 2 >= in.size())
                places.insert(i);
        for (std::size_t nl = in.find('\n'); nl != kNone; nl = in.find('\n', nl + 1))
            places.insert({nl, nl + 1});
        for (const std::size_t i : places)
            cut(p.at + i);
        if (where.bytewise) {
            Feed bytes{"a byte at a time", {}};
            for (std::size_t i = 0; i < input.size(); ++i)
                bytes.reads.push_back(input.substr(i, 1));
            out.push_back(std::move(bytes));
        }
    } else if (p.boundary <= input.size()) {
        cut(p.boundary); // the first read ends where the batch or stretch does
    }
    return out;
}

} // namespace

std::string staged(std::string_view in)
{
    dpfixup::detail::StagedLoop f;
    return feed_reads(f, {in}).out;
}

std::string first_difference(std::string_view got, std::string_view want)
{
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    const auto at = static_cast<std::size_t>(g - got.begin());
    const std::size_t from = at < 20 ? 0 : at - 20;
    return "outputs part at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (want " +
           std::to_string(want.size()) + "): got " + testing::PrintToString(std::string(got.substr(from, 60))) +
           ", want " + testing::PrintToString(std::string(want.substr(from, 60)));
}

std::vector<Writer> every_writer()
{
    std::vector<Writer> writers;
    for (const filters::simd::Set set : filters::simd::supported()) {
        writers.push_back({set, dpfixup::kHeldLine, Fixup(set)});
        writers.push_back({set, kHoldNoLine, holding_no_line(set)});
    }
    return writers;
}

bool worth_running(const Writer& w, std::size_t reads) { return w.held_line != kHoldNoLine || reads > 1; }

std::string name(const Writer& w) { return w.held_line == kHoldNoLine ? "holding no line" : "holding lines"; }

testing::AssertionResult check(std::string_view in, const std::optional<std::string>& want,
                               const Placements& where)
{
    dpfixup::detail::StagedLoop reference;
    const std::string alone = feed_reads(reference, {in}).out;
    if (want && alone != *want)
        return testing::AssertionFailure() << "stages: " << first_difference(alone, *want);
    const std::string& expected = want ? *want : alone;

    std::vector<Writer> writers = every_writer();

    const std::string tail = directive(kWord);
    for (const Placement& p : placements(in, where)) {
        const std::string before = filler(p.at);
        const std::string after = p.boundary != kNone && ends_in_whole_line(in) ? tail : "";
        const std::string input = before + std::string(in) + after;
        // A tail goes in before the line of the empty last read.
        const std::string output =
            before + (after.empty() ? expected : expected.substr(0, expected.size() - 1) + after + "\n");
        std::string placed = "case at byte " + std::to_string(p.at) + " (" + p.what;
        if (p.boundary != kNone)
            placed += " at place " +
                      std::to_string(static_cast<std::ptrdiff_t>(p.boundary) - static_cast<std::ptrdiff_t>(p.at)) +
                      " of the case";
        placed += ")";
        if (const std::string got = feed_reads(reference, {input}).out; got != output)
            return testing::AssertionFailure() << "stages, " << placed << ": the filler changes the output: "
                                               << first_difference(got, output);
        for (Writer& w : writers) {
            for (const Feed& feed : feeds(input, in, p, where)) {
                if (!worth_running(w, feed.reads.size()))
                    continue;
                const Fed r = feed_reads(w.fixup, feed.reads);
                auto failure = [&] {
                    return testing::AssertionFailure() << filters::simd::name(w.set) << ", " << name(w) << ", "
                                                       << placed << ", " << feed.name << ": ";
                };
                if (r.out != output)
                    return failure() << first_difference(r.out, output);
                if (where.removed && r.block_bytes + *where.removed != input.size())
                    return failure() << "the block writer took " << r.block_bytes << " of "
                                     << input.size() - *where.removed << " bytes";
            }
        }
    }
    return testing::AssertionSuccess();
}

} // namespace dpfixup_test
