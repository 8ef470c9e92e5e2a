// The engine against the staged reference on random inputs made of the
// pieces that make it hold across reads: long lines with no safe byte,
// quotes before a line's head, the runs a rule waits on to their end,
// split lines with short or long look-aheads and chains of them, carriage
// returns and backslashes at read ends, directives; each cut into reads
// of random sizes and fed to every instruction set, holding lines at a
// cut and holding none. A failure prints the input and its reads as C++
// literals, cut down to a small case that still fails.
//
// DPFIXUP_RANDOM_ROUNDS and DPFIXUP_RANDOM_SEED run it longer, or from
// another seed, by hand.
#include "fixup.h"
#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include "dpfixup_driver.h"
#include "dpfixup_reads.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dpfixup::Fixup;
using dpfixup_test::feed_reads;

// Rounds and seed of a run of the test suite; the environment may ask
// for others.
constexpr unsigned long kRounds = 200;
constexpr unsigned long kSeed = 1;

unsigned long from_env(const char* name, unsigned long otherwise)
{
    const char* v = std::getenv(name);
    return v ? std::strtoul(v, nullptr, 10) : otherwise;
}

// A length of a run: mostly short, often about a word or two, now and
// then longer than the line a writer holding no line holds at least, and
// rarely about a stretch.
std::size_t run_length(std::mt19937_64& rng)
{
    const auto pick = [&](std::size_t lo, std::size_t hi) {
        return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
    };
    switch (pick(0, 19)) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        return pick(1, 4);
    case 8: case 9: case 10:
        return pick(5, 70);
    case 11: case 12: case 13:
        return pick(120, 140);
    case 14: case 15: case 16:
        return pick(60, 400);
    case 17:
        return pick(400, 3000);
    case 18:
        return pick(dpfixup::kStretch - 70, dpfixup::kStretch + 70);
    default:
        return pick(1, 200);
    }
}

// A random run of characters of `alphabet`.
std::string run_of(std::string_view alphabet, std::size_t n, std::mt19937_64& rng)
{
    std::string s(n, ' ');
    std::uniform_int_distribution<std::size_t> at(0, alphabet.size() - 1);
    for (char& c : s)
        c = alphabet[at(rng)];
    return s;
}

// One piece of an input.
std::string fragment(std::mt19937_64& rng)
{
    static const std::vector<std::string> fixed = {
        "      ", "     &", "\t1", "#", "\n", "\n", "\n", "\r\n", "\r", "\\\n", "\\\n", "\\\r\n", "\\",
        "\\\\\n", "\\\n     &", "\\\n      ", "\"", "\"\"", "1.", "1.5", ".5", "12", "1.e5", "2.5e-3", "1e",
        "1.e", "3.d+", "_8", "_dp", "e", "E+", "d-", ".eq.", ".", "..", "*", "+", "-", "/", "(", ")", " ",
        "\t", "=", ",", "a12", "b1", "x", "_1", "\x7f", "\x80", std::string(1, '\0'), "'", "!",
        "      x = 1.23\\\n     &45*y\n", "      y = 1.e\\\n     &q.x*2\n", "1.5\\\n     &_8*y",
    };
    std::uniform_int_distribution<std::size_t> kind(0, 29);
    const std::size_t k = kind(rng);
    if (k < 16)
        return fixed[std::uniform_int_distribution<std::size_t>(0, fixed.size() - 1)(rng)];
    const std::size_t n = run_length(rng);
    switch (k) {
    case 16: return std::string(n, 'q');
    case 17: return run_of("abcxyzEeDd", n, rng);
    case 18: return std::string(n, '7');
    case 19: return run_of("0123456789", n, rng);
    case 20: return std::string(n, '"');
    case 21: return run_of(" \t", n, rng);
    case 22: return run_of("a1b2_e9", n, rng); // no safe byte
    case 23: return run_of("a1.\"e", n, rng);
    case 24: return "1." + std::string(n, 'q') + (n % 2 ? "." : "");
    case 25: return "1.5e" + std::string(n, '7') + (n % 2 ? "_8" : "");
    case 26: return "a" + std::string(n, '1') + ".5";
    case 27: return run_of("a1.\\\r\n \"e+", n, rng);
    case 28: return "\\\n" + run_of(" \t\"&\r1", std::min<std::size_t>(n, 8), rng) + run_of(" \t", n % 5, rng);
    default: return std::string(n, 'a') + "\\\n     &" + std::string(n / 2 + 1, '5') + "*y\n";
    }
}

std::string random_input(std::mt19937_64& rng)
{
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 30)(rng);
    std::string in;
    for (std::size_t i = 0; i < n; ++i)
        in += fragment(rng);
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
        in += '\n';
    return in;
}

// Where an input is cut into reads: the ends of its reads but the last.
using Cuts = std::vector<std::size_t>;

Cuts random_cuts(std::size_t size, std::mt19937_64& rng)
{
    static const std::size_t max_piece[] = {1, 2, 3, 7, 17, 64, 65, 200, 1000, 5000, 40000};
    const std::size_t m = max_piece[std::uniform_int_distribution<std::size_t>(0, std::size(max_piece) - 1)(rng)];
    const bool even = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
    Cuts cuts;
    std::size_t at = 0;
    for (;;) {
        at += even ? m : std::uniform_int_distribution<std::size_t>(0, m)(rng);
        if (at >= size)
            return cuts;
        cuts.push_back(at);
    }
}

std::vector<std::string_view> reads_of(std::string_view in, const Cuts& cuts)
{
    std::vector<std::string_view> reads;
    std::size_t from = 0;
    for (const std::size_t c : cuts) {
        reads.push_back(in.substr(from, c - from));
        from = c;
    }
    reads.push_back(in.substr(from));
    return reads;
}

struct Writer {
    filters::simd::Set set;
    std::size_t held_line;
};

bool fails(const std::string& in, const Cuts& cuts, Writer w)
{
    const std::string want = dpfixup_test::staged(in);
    Fixup f(w.set, w.held_line);
    return feed_reads(f, reads_of(in, cuts)).out != want;
}

// Tries of a smaller case that minimize() makes at most, so that a
// failure on a long input is reported in seconds.
constexpr int kMinimizeTries = 400;

// Cuts the input and its cuts down while the failure stays: spans of the
// input taken out, the cuts after them moved back, and cuts taken away.
void minimize(std::string& in, Cuts& cuts, Writer w)
{
    int tries = 0;
    const auto still_fails = [&](const std::string& i, const Cuts& c) {
        return ++tries <= kMinimizeTries && fails(i, c, w);
    };
    for (bool smaller = true; smaller && tries <= kMinimizeTries;) {
        smaller = false;
        for (std::size_t span = in.size() / 2; span > 0; span /= 2) {
            for (std::size_t from = 0; from + span <= in.size();) {
                std::string shorter = in.substr(0, from) + in.substr(from + span);
                Cuts moved;
                for (const std::size_t c : cuts) {
                    const std::size_t m = c <= from ? c : (c < from + span ? from : c - span);
                    if (m > 0 && m < shorter.size() && (moved.empty() || moved.back() != m))
                        moved.push_back(m);
                }
                if (still_fails(shorter, moved)) {
                    in = std::move(shorter);
                    cuts = std::move(moved);
                    smaller = true;
                } else {
                    from += span;
                }
            }
        }
        for (std::size_t i = 0; i < cuts.size();) {
            Cuts fewer = cuts;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            if (still_fails(in, fewer)) {
                cuts = std::move(fewer);
                smaller = true;
            } else {
                ++i;
            }
        }
    }
}

std::string literal(std::string_view s)
{
    std::ostringstream os;
    os << '"';
    for (const unsigned char c : s) {
        switch (c) {
        case '\n': os << "\\n"; break;
        case '\r': os << "\\r"; break;
        case '\t': os << "\\t"; break;
        case '\\': os << "\\\\"; break;
        case '"': os << "\\\""; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x\" \"", c);
                os << buf;
            } else {
                os << c;
            }
        }
    }
    os << '"';
    return os.str();
}

std::string char_literal(char c)
{
    std::string l = literal({&c, 1});
    if (l.size() > 4) // a byte in hex, closed and opened again
        l.resize(l.size() - 3);
    l.front() = l.back() = '\'';
    if (l == "'\\\"'")
        l = "'\"'";
    return l;
}

// A long run shown as a repeat, so that a failure's message stays short.
std::string shown(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i;
        while (j < s.size() && s[j] == s[i])
            ++j;
        if (j - i > 8)
            out += (out.empty() ? "" : " + ") + std::string("std::string(") + std::to_string(j - i) + ", " +
                   char_literal(s[i]) + ")";
        else
            out += (out.empty() ? "" : " + ") + literal(s.substr(i, j - i)) + "s";
        i = j;
    }
    return out;
}

// Inputs and cuts where a look-ahead line goes on past a read: a blank
// or a tab in the read after the part of its token that went to the split
// line ends the token; a backslash and two carriage returns at a read's end
// or the input's are no split mark; a carriage return or a backslash in the
// margin's last column stays, and splits nothing, when the token runs to
// the line's end. Each as short as
// holding no line lets it be, and as long as holding lines needs.
struct CutCase {
    const char* name;
    std::string in;
    Cuts cuts;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

std::vector<CutCase> cut_cases()
{
    using dpfixup::kHeldLine;
    const std::size_t held = kHeldLine + 200;
    const std::string quotes(8, '"');
    const auto at_end = [](const std::string& in, std::size_t back) { return Cuts{in.size() - back}; };
    std::vector<CutCase> cases = {
        {"tab_after_moved_token", "\\\n" + std::string(127, '7') + "\t", {129}},
        {"blank_after_moved_token", "\\\n" + quotes + std::string(116, '7') + "_8+ +", {129}},
        {"blank_after_long_moved_token", "\\\n      " + std::string(held, 'a') + "\tb\n", {held + 8}},
        {"blank_and_name_after_token", "\\\n     &" + std::string(121, 'a') + " e", {129}},
        {"backslash_cr_cr_ends_input", "\\\n      " + std::string(130, 'a') + "\\\r\r", {}},
        {"backslash_cr_cr_ends_long_input", "\\\n      " + std::string(held, 'a') + "\\\r\r", {}},
        {"backslash_cr_cr_at_cut", "\\\n      " + std::string(130, 'a') + "\\\r\rx\n", {141}},
        {"backslash_cr_cr_lf_at_cut", "\\\n      " + std::string(130, 'a') + "\\\r\r\n     &5\n", {141}},
    };
    for (const std::size_t n : {std::size_t{200}, held}) {
        const bool long_token = n == held;
        std::string in = "\\\n     \r" + std::string(n, 'a') + "5\n";
        Cuts cuts = at_end(in, 2);
        cases.push_back({long_token ? "cr_ends_margin_long_token" : "cr_ends_margin", std::move(in), std::move(cuts)});
        in = "\\\n     \\" + std::string(n, 'a') + "\n      y = 1.5\n";
        cuts = {n};
        cases.push_back({long_token ? "backslash_ends_margin_long_token" : "backslash_ends_margin", std::move(in),
                         std::move(cuts)});
    }
    return cases;
}

class LookAheadCuts : public testing::TestWithParam<CutCase> {};

TEST_P(LookAheadCuts, SameAsStages)
{
    const CutCase& c = GetParam();
    const std::string want = dpfixup_test::staged(c.in);
    for (const filters::simd::Set set : filters::simd::supported()) {
        for (const std::size_t held : {dpfixup::kHeldLine, dpfixup_test::kHoldNoLine}) {
            Fixup f(set, held);
            EXPECT_EQ(feed_reads(f, reads_of(c.in, c.cuts)).out, want)
                << "set " << filters::simd::name(set) << ", held line " << held;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpfixup, LookAheadCuts, testing::ValuesIn(cut_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(DpfixupRandom, SameAsStagesHoweverRead)
{
    const unsigned long rounds = from_env("DPFIXUP_RANDOM_ROUNDS", kRounds);
    std::mt19937_64 rng(from_env("DPFIXUP_RANDOM_SEED", kSeed));
    int failures = 0;
    for (unsigned long round = 0; round < rounds && failures < 3; ++round) {
        const std::string in = random_input(rng);
        const std::string want = dpfixup_test::staged(in);
        std::vector<Cuts> patterns = {{}};
        for (int i = 0; i < 4; ++i)
            patterns.push_back(random_cuts(in.size(), rng));
        for (const filters::simd::Set set : filters::simd::supported()) {
            for (const std::size_t held : {dpfixup::kHeldLine, dpfixup_test::kHoldNoLine}) {
                Fixup f(set, held);
                for (const Cuts& cuts : patterns) {
                    if (feed_reads(f, reads_of(in, cuts)).out == want)
                        continue;
                    std::string small = in;
                    Cuts small_cuts = cuts;
                    minimize(small, small_cuts, {set, held});
                    std::ostringstream cut_list;
                    for (const std::size_t c : small_cuts)
                        cut_list << c << ' ';
                    ADD_FAILURE() << "round " << round << ", set " << filters::simd::name(set) << ", held line "
                                  << held << ": input " << shown(small) << ", cut at { " << cut_list.str()
                                  << "}, staged " << shown(dpfixup_test::staged(small)) << ", got "
                                  << shown(feed_reads(f, reads_of(small, small_cuts)).out);
                    ++failures;
                    goto next_round;
                }
            }
        }
    next_round:;
    }
}

} // namespace
