#include "rewriter.h"
#include "reference.h"

#include <gtest/gtest.h>

#include "random_pieces.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using exprnorm::rewrite;
using exprnorm::Rewriter;

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

// The ways to run the rewriter: the byte-at-a-time reference, and the
// vector kernel of each instruction set this machine runs, in each form of
// compaction it is compiled in.
struct Engine {
    std::string name;
    std::optional<filters::simd::Set> set; // none: the reference
    filters::simd::Pack pack = filters::simd::Pack::table;
};

std::vector<Engine> engines()
{
    std::vector<Engine> all = {{"reference", std::nullopt}};
    for (const auto set : filters::simd::supported())
        for (const auto pack : filters::simd::packs(set))
            all.push_back({std::string(filters::simd::name(set)) + "/" + std::string(filters::simd::name(pack)), set,
                           pack});
    return all;
}

// Each set's kernel is compiled in the forms of compaction that the
// dispatch point offers for the set, and in no other: else a form would
// fall back to another, and the engines above would test that one twice.
// Each set and form has a kernel of its own.
TEST(Kernels, CompiledInTheFormsTheDispatchPointOffers)
{
    using filters::simd::Pack;
    std::vector<exprnorm::detail::Kernel> seen;
    for (const auto set : filters::simd::supported()) {
        const auto offered = filters::simd::packs(set);
        for (const Pack pack : {Pack::table, Pack::pext}) {
            const auto kernel = exprnorm::detail::compiled_kernel(set, pack);
            const bool is_offered = std::find(offered.begin(), offered.end(), pack) != offered.end();
            const std::string name =
                std::string(filters::simd::name(set)) + "/" + std::string(filters::simd::name(pack));
            EXPECT_EQ(kernel != nullptr, is_offered) << name;
            if (!kernel)
                continue;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), kernel), 0) << name << " has another's kernel";
            EXPECT_EQ(exprnorm::detail::kernel_for(set, pack), kernel) << name;
            seen.push_back(kernel);
        }
    }
}

template <class R>
std::string feed_all(R r, const std::vector<std::string_view>& pieces)
{
    filters::OutBuf out;
    for (auto p : pieces)
        r.feed(p, out);
    r.finish(out);
    return out.str();
}

// Rewrites `in` fed as the given pieces.
std::string rewrite_pieces(const std::vector<std::string_view>& pieces, const Engine& e)
{
    return e.set ? feed_all(Rewriter(*e.set, e.pack), pieces) : feed_all(exprnorm::ReferenceRewriter(), pieces);
}

const std::vector<Case>& rule_cases()
{
    using namespace std::string_literals;
    static const std::vector<Case> cases = {
        // the rules, each on its own
        {"brackets", "f[x]==g[y]\n", "f(x)=g(y)\n"},
        {"nested_brackets", "[[x]]\n", "((x))\n"},
        {"double_star", "a**b\n", "a*b\n"},
        {"star_run", "a***b\n", "a*b\n"},
        {"equals_run", "===\n", "=\n"},
        {"quotes", "x = \"s\"\n", "x = s\n"},
        {"adjacent_quotes", "x\"\"y\n", "xy\n"},
        {"blanks_around_point", "a . b\n", "a.b\n"},
        {"blank_between_points", ". .\n", "..\n"},
        {"only_blank_next_to_point", "a.  b\n", "a. b\n"},
        {"blank_before_point", "a  .b\n", "a .b\n"},
        {"tab_beside_point_kept", "a\t.\tb\n", "a\t.\tb\n"},
        {"leading_blank_before_point", " .5\n", ".5\n"},
        {"leading_blank_kept", " a\n", " a\n"},
        {"first_star_kept", "*a\n", "*a\n"},
        {"first_equals_kept", "=a\n", "=a\n"},
        {"trailing_blank_kept", "a \n", "a \n"},
        // backslashes and the take-back
        {"star_backslash", "x + a*\\\n", "x + a\n"},
        {"stars_backslash", "x + a**\\\n", "x + a\n"},
        {"plain_backslash", "x + a\\\n", "x + a\n"},
        {"backslash_mid_line", "a\\b\n", "ab\n"},
        {"take_back_twice", "*\\*\\\n", "\n"},
        {"backslash_then_star", "\\*\n", "*\n"},
        {"quote_blocks_take_back", "a*\"\\\n", "a*\n"},
        {"double_backslash", "a*\\\\\n", "a\n"},
        {"star_blank_backslash", "a* \\\n", "a* \n"},
        {"star_point", "a*.b\n", "a*.b\n"},
        {"star_blank_point", "a* .b\n", "a*.b\n"},
        // lines beginning with '#'
        {"hash_line", "#[x]\"\n", "#[x]\"\n"},
        {"hash_line_verbatim", "#a**b == \"c\" . d\\\n", "#a**b == \"c\" . d\\\n"},
        {"hash_only_at_start", "a#[x]\n", "a#(x)\n"},
        {"blank_then_hash", " #[x]\n", " #(x)\n"},
        {"hash_then_normal", "#[x]\n[x]\n", "#[x]\n(x)\n"},
        // line structure
        {"empty", "", ""},
        {"empty_line", "\n", "\n"},
        {"no_final_newline", "a**b", "a*b"},
        {"no_final_newline_blank", "a ", "a "},
        {"no_final_newline_star", "a*", "a*"},
        {"nothing_carried_across_lines", "a*\n*b\n", "a*\n*b\n"},
        {"equals_across_lines", "=\n=\n", "=\n=\n"},
        {"point_across_lines", ".\n a\n", ".\n a\n"},
        {"star_then_backslash_next_line", "*\n\\\n", "*\n\n"},
        // carriage returns, NUL and other bytes
        {"crlf", "a**b\r\nc\r\n", "a*b\nc\n"},
        {"crlf_hash", "#x\r\n", "#x\n"},
        {"lone_cr", "a\rb\n", "a\rb\n"},
        {"cr_cr_lf", "a\r\r\n", "a\r\n"},
        {"final_cr", "a\r", "a\r"},
        {"blank_cr_lf", "a \r\n", "a \n"},
        {"point_blank_crlf", "a. \r\n", "a.\n"},
        {"ctrl_z", "a\x1a[b]\n", "a\x1a(b)\n"},
        {"nul", "a\0[b]**c\n"s, "a\0(b)*c\n"s},
        {"nul_at_start", "\0#\n"s, "\0#\n"s},
        {"high_bytes", "\xff[\x80]\n", "\xff(\x80)\n"},
    };
    return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Rules : public testing::TestWithParam<Case> {};

TEST_P(Rules, RewritesWholeInput)
{
    const Case& c = GetParam();
    EXPECT_EQ(rewrite(c.in), c.out);
    for (const Engine& e : engines())
        EXPECT_EQ(rewrite_pieces({c.in}, e), c.out) << e.name;
}

TEST_P(Rules, SameForEverySplit)
{
    const Case& c = GetParam();
    std::string_view in = c.in;
    for (std::size_t i = 0; i <= in.size(); ++i)
        for (const Engine& e : engines())
            ASSERT_EQ(rewrite_pieces({in.substr(0, i), in.substr(i)}, e), c.out)
                << e.name << ", split at " << i;
}

INSTANTIATE_TEST_SUITE_P(Exprnorm, Rules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return info.param.name; });

// Lines are rewritten whole, however long: the rules see real neighbours at
// any distance from the line start.
TEST(LongLines, RewrittenWhole)
{
    std::string in(5000, 'a');
    in[4094] = '*';
    in[4095] = '*';
    in += "\n";
    std::string out = in;
    out.erase(4095, 1);
    EXPECT_EQ(rewrite(in), out);

    std::string hash = "#" + std::string(4094, 'x') + "[**]\n";
    EXPECT_EQ(rewrite(hash), hash);

    std::string piece_hash = std::string(4095, 'x') + "#[y]\n";
    EXPECT_EQ(rewrite(piece_hash), std::string(4095, 'x') + "#(y)\n");
}

// Random text drawn from `alphabet`, mostly in lines of a few dozen bytes.
std::string random_text(std::size_t size, std::string_view alphabet, std::mt19937& rng)
{
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(size, 'x');
    for (char& ch : s)
        ch = alphabet[pick(rng)];
    return s;
}

// Random inputs heavy in the special characters, cut at random places,
// give through every engine the output of the reference fed whole.
TEST(Differential, EveryEngineMatchesReference)
{
    using namespace std::string_literals;
    // Alphabets: dense in every special byte; runs of '*' and blanks; and
    // mostly plain text with rare specials, so that vector chunks are taken.
    const std::string alphabets[] = {
        "[]\"\\ .*=#\r\n\tab\0\x1a\xff"s,
        "** ** . \\\n#ab"s,
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789+-()[]"s + "abcdefghij .*=\"\\\n#\r"s,
        // lines of about 40 bytes, so that '#' lines run across chunks
        "abcdefghijklmnopqrstuvwxyz#*\\ .=[]\"\r\n"s,
    };
    std::mt19937 rng(12345);
    const auto all = engines();
    for (int round = 0; round < 400; ++round) {
        const std::string& alphabet = alphabets[round % std::size(alphabets)];
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 5000)(rng);
        const std::string in = random_text(size, alphabet, rng);
        const std::string want = rewrite_pieces({in}, all.front());
        const std::size_t max_piece = round % 2 ? 100 : 3000;
        const auto pieces = random_pieces(in, max_piece, rng);
        for (const Engine& e : all) {
            ASSERT_EQ(rewrite_pieces({in}, e), want) << e.name << ", round " << round;
            ASSERT_EQ(rewrite_pieces(pieces, e), want) << e.name << " in pieces, round " << round;
        }
    }
}

// The kernel works on chunks of 64 bytes and the rewriter on blocks: each
// construct whose bytes depend on their neighbours, placed across a chunk
// cut (at 64 and 128) and cut into blocks at and around it, after plain
// text and inside or after a '#' line that itself runs across chunks.
TEST(Differential, ConstructsAcrossChunkAndBlockCuts)
{
    const std::string constructs[] = {
        " *\\", "**\\", "a**b", "***", "*\\", "\\\\", "\\*", "==", "===", " = =",
        " . ", ". .", ".  ", "\r\n", "\r\r\n", "\r\n#[x]\"**\r\n", "\n#", "\n#[\"*\\]\n",
        "[]", "\"*\\", "* \\", "\n\n#\n",
    };
    const std::string lead_ins[] = {
        std::string(200, 'q'),
        "#" + std::string(150, '[') + "\n" + std::string(50, 'q'), // a '#' line of three chunks
        "#" + std::string(199, '*'),                              // ... that goes on
    };
    const auto all = engines();
    for (const std::string& lead : lead_ins) {
        for (const std::string& c : constructs) {
            for (std::size_t at : {56, 60, 61, 62, 63, 64, 65, 66, 120, 124, 126, 127, 128, 129}) {
                std::string in = lead;
                in.replace(at, c.size(), c);
                const std::string want = rewrite_pieces({in}, all.front());
                const std::string_view v = in;
                for (const Engine& e : all) {
                    ASSERT_EQ(rewrite_pieces({v}, e), want) << e.name << ", at " << at;
                    for (std::size_t cut = at - 1; cut <= at + c.size() + 1; ++cut) {
                        ASSERT_EQ(rewrite_pieces({v.substr(0, cut), v.substr(cut)}, e), want)
                            << e.name << ", at " << at << ", cut at " << cut;
                        ASSERT_EQ(rewrite_pieces({v.substr(0, cut), v.substr(cut, 1), v.substr(cut + 1)}, e),
                                  want)
                            << e.name << ", at " << at << ", one byte at " << cut;
                    }
                }
            }
        }
    }
}

// feed() writes all it can decide: only a last byte that waits for its
// successor (a star, a blank, a carriage return) stays behind, so a line
// comes out as soon as its newline is read.
TEST(Latency, FeedWritesAllButAByteThatLooksAhead)
{
    const struct {
        const char* in;
        const char* after_feed;
        const char* after_finish;
    } cases[] = {
        {"a*b\n", "a*b\n", "a*b\n"}, {"x = 1.\n", "x = 1.\n", "x = 1.\n"},
        {"a**", "a", "a*"},           {"a *", "a ", "a *"},
        {"a ", "a", "a "},            {"a\r", "a", "a\r"},
        {"#x*", "#x", "#x*"},         {"a.", "a.", "a."},
        {"\"", "", ""},               {"[", "(", "("},
    };
    for (const Engine& e : engines()) {
        if (!e.set)
            continue;
        for (const auto& c : cases) {
            Rewriter r(*e.set, e.pack);
            filters::OutBuf out;
            r.feed(c.in, out);
            EXPECT_EQ(out.view(), c.after_feed) << e.name << ": " << c.in;
            r.finish(out);
            EXPECT_EQ(out.view(), c.after_finish) << e.name << ": " << c.in;
        }
    }
}

// Every byte value in every position relative to the kernels' chunks: the
// first chunk, read from a copy, the ones after it, read in place, and
// the cuts between them (at 64 and 128 of 200 bytes).
TEST(Differential, AllByteValuesAtEveryOffset)
{
    const auto all = engines();
    for (int b = 0; b < 256; ++b) {
        for (std::size_t at = 0; at < 134; ++at) {
            for (const char* around : {"a*", " .", "==", "\n#", "\r\n"}) {
                std::string in(200, 'q');
                in.replace(at, 2, around);
                in[at + 2] = static_cast<char>(b);
                const std::string want = rewrite_pieces({in}, all.front());
                for (const Engine& e : all)
                    ASSERT_EQ(rewrite_pieces({in}, e), want)
                        << e.name << ", byte " << b << " at " << at;
            }
        }
    }
}

} // namespace
