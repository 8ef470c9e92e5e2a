#ifndef DPFIXUP_KERNELS_H
#define DPFIXUP_KERNELS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "classify.h"
#include "joiner.h"
#include "rules.h"
#include "simd/dispatch.h"
#include "simd/sets.h"
#include "simd/spread_tables.h"
#include "statement.h"

// dpfixup's vector algorithms: the classifier and its rewrite of exponent
// letters, the block writer's passes, and the joiner's loop and its scans.
// Each is written once against the vector layer (scan_generic.h,
// blockwriter_generic.h, joiner_generic.h) and compiled once per
// instruction set (scan_<set>.cc).
namespace dpfixup::detail {

// How the joiner's loop left the lines it took: where they end in the
// input, the bytes of joined text, the newline of the split line it
// stopped at (npos if none), whose look-ahead the line loop has to take,
// and how many carried newlines and read shifts it listed.
struct Joining {
    std::size_t pos;
    std::size_t size;
    std::size_t split_nl;
    std::size_t carried;
    std::size_t shifts;
};

// What the constant rules carry from one word of 64 characters to the
// next: the classes of the word before, for the rules that look one or two
// characters back, and the carries of the additions that find where runs
// end, with the points and exponent letters the word before settled. All
// zero at a line's start and after a safe byte (rules::is_safe()).
struct WordCarry {
    std::uint64_t digit = 0, point = 0, name = 0, exponent = 0, sign = 0;
    std::uint64_t points = 0, exponent_letters = 0;
    unsigned char ends = 0, lead_ends = 0, fraction_ends = 0;
};

// The line that a cut goes through, which the block writer writes in
// parts: whether the text it is given goes on with such a line, whose
// mark and tab are written, and whether that line is a directive; and
// where the part before ended inside a run of characters that no safe
// byte ends, the rules' state there. The writer leaves here the same of
// the line its text ends in.
struct OpenLine {
    bool open = false;
    bool directive = false;
    WordCarry carry;
};

// The constant rules reading each statement whole (statement.h): what the
// block writer carries from one call to the next, and its work buffers.
// The text of a call ends where a statement does, or where the statement
// text read so far ends in a byte that ends every number
// (rules::plain_for_constants()): no rule of a statement then reads
// across the end of a call.
struct StatementReading {
    // An apostrophe string is open after the statement text written so far.
    bool in_string = false;
    // The role of the line that a call ends inside of, which the next goes
    // on with: its head, its margin and the run after the margin are in
    // the part written, which ends after a plain byte that is no blank, and
    // no '!' stands in it (the line loop writes a part of a line so only).
    LineRole open_role{Role::opens, 0};

    // The work of a call. A run of a statement's text that lines break
    // (a bridged run): its pieces, each a line's part of it, text[start,
    // end), where a "D0" after the part goes at `end`.
    struct Piece {
        std::size_t start, end;
    };
    std::vector<Piece> pieces;
    // Edits of the text decided for such runs, for the batches they lie
    // in: clear the edits of [from, to], or set the exponent letter or the
    // "D0" at `from`.
    enum class Edit : unsigned char { clear, letter, added };
    struct Patch {
        std::size_t from, to;
        Edit edit;
    };
    std::vector<Patch> patches;
    std::vector<char> squeezed;         // a bridged run's pieces put together, padded with NUL
    std::vector<std::uint64_t> settled; // its edits: the letters and the "D0" of each word, in turn
};

// The table of dpfixup's kernels, each set's algorithms. The block
// writer's and the joiner's passes call the others compiled into them, and
// the tests call each of them to hold every set's against the scalar one.
struct Kernels {
    // Classifies `words` words of 64 characters from `p` into `out`.
    void (*classify)(const char* p, std::size_t words, WordClasses* out);
    // Writes the exponent letter kExponentLetter over the bytes of the 64
    // at `p` whose bits are set in `letters`, and leaves the others: the
    // block writer rewrites the exponent letters of its text in place, a
    // word at a time, without a branch, before it writes the text out.
    void (*put_letters)(char* p, std::uint64_t letters);
    // The block writer's passes (blockwriter.h): writes the lines
    // text[0, n) at `out` with `spread` as its work buffer, of
    // block::spread_room(n) bytes; updates `prevlen` and returns where the
    // output ends. The text goes on to `seen`, n or more, which the rules
    // may look at but which is not written: n is then a multiple of 64 and
    // lies inside the line that the text ends in, and `open` receives the
    // rules' state there. The newlines at the `carried` places of the text, in
    // order, are characters of their lines, not line ends; `shifts` tells
    // the lines whose lengths as read differ from theirs in the text, and
    // an entry at kNoShift follows it. `open` tells whether the text
    // begins inside a line written in part before, and receives whether
    // it ends inside one: text after the last newline, which is the start
    // of a line that goes on past it.
    // With `statements`, each statement is read whole (StatementReading);
    // without, each line alone.
    char* (*write_lines)(char* text, std::size_t n, std::size_t seen, std::span<const std::size_t> carried,
                         std::span<const ReadShift> shifts, std::size_t& prevlen, OpenLine& open, char* out,
                         char* spread, StatementReading* statements);
    // Sets letters[k] and added[k] to the exponent letters and the "D0" of
    // word k of text[0, n), a text that stands alone, as the block writer
    // decides them: for words 0 to n / 64, the last one holding the "D0"
    // after a number that ends the text. `text` holds NUL for 2 * 64 bytes
    // past the end of that word.
    void (*settle_alone)(const char* text, std::size_t n, std::uint64_t* letters, std::uint64_t* added);
    // Sets masks[k] to the backslashes and carriage returns, as bits, of
    // the word of 64 characters at from + 64 k of in[from, to), which is at
    // most join::kStopWords words long, and returns a mask with bit k set
    // where masks[k] has any. Only these two bytes can make a newline after
    // them more than a line end.
    std::uint32_t (*special_words)(std::string_view in, std::size_t from, std::size_t to, std::uint64_t* masks);
    // Where the split token that starts at `token` stops: at the first
    // character that ends a token, a newline or a carriage return, or at
    // the end of `in`.
    std::size_t (*token_stop)(std::string_view in, std::size_t token);
    // True when the margin (six columns) of the look-ahead line at `next`,
    // which lies in `in`, holds a newline or a carriage return.
    bool (*line_end_in_margin)(std::string_view in, std::size_t next);
    // The joiner's loop: joins the whole lines of in[0, region), and those
    // that a join at its end carries on into, into `buf`, up to a split
    // line whose look-ahead is still to come (see Joined::join()); lists
    // in `carried` where the joined text holds a newline that a token took
    // into the line before, at most one for every join::kCarryBytes bytes
    // of `in`, and in `shifts` how each join changed the lengths of its
    // two lines (see ReadShift), at most join::shift_room() of them. When
    // `ends_input`, the last newline of `in` is virtual and ends the final
    // read.
    Joining (*join_lines)(std::string_view in, std::size_t region, char* buf, std::size_t* carried,
                          ReadShift* shifts, bool ends_input);
};

// The joiner's search for the bytes it stops at, and its lists.
namespace join {
// Words of 64 characters whose backslashes and carriage returns are found
// at a time: a mask of the words that have any fits in 32 bits.
inline constexpr std::size_t kStopWords = 16;
static_assert(kStopWords <= 32);
// The fewest bytes of input a join whose token carries its newline takes:
// the backslash and the newline, the look-ahead's margin and its newline.
inline constexpr std::size_t kCarryBytes = 2 + rules::kMarginCols + 1;
// The room a list of the carried newlines of n bytes of input needs.
constexpr std::size_t carried_room(std::size_t n) { return n / kCarryBytes + 1; }
// The fewest bytes of input a join takes that is not the first: its own
// look-ahead line, a margin and a newline.
inline constexpr std::size_t kJoinBytes = rules::kMarginCols + 1;
// The room a list of the read shifts of n bytes of input needs: two for
// each join.
constexpr std::size_t shift_room(std::size_t n) { return 2 * (n / kJoinBytes + 1); }
} // namespace join

// The block writer's batch, and its room past what it writes.
namespace block {
// Words of 64 characters classified, settled and spread at a time: few
// enough that their rows stay in the first-level cache, and at most 64,
// so that a word's bit in a mask of 64 bits can tell which have quotes.
inline constexpr std::size_t kBatchWords = 64;
// Bytes a line's copy moves at least, may store past what it keeps, and
// may read past the end of the spread text.
inline constexpr std::size_t kCopyFirst = 96;
// Bytes the spread of a word stores past its output, at most.
inline constexpr std::size_t kSpreadOverhang = filters::simd::detail::kSpreadPast;
// Room after the spread text of the lines: the last word is spread whole,
// its NUL padding too, with the spread's overhang after it; and the
// copy of the last line reads kCopyFirst bytes from its start.
inline constexpr std::size_t kSpreadPad = kCopyFirst + kSpreadOverhang;
static_assert(kSpreadPad >= kWordBits - 1 + kSpreadOverhang, "the last word's spread fits");
static_assert(kSpreadPad >= kCopyFirst, "the last line's copy reads inside the buffer");
static_assert(rules::kAddedExponent.size() == 2, "the spread puts a pair of bytes in front");

// The most that n characters of lines spread to: "D0" in front of each.
constexpr std::size_t spread_size(std::size_t n) { return (1 + rules::kAddedExponent.size()) * n; }
// The room their spread text needs.
constexpr std::size_t spread_room(std::size_t n) { return spread_size(n) + kSpreadPad; }
} // namespace block

// The algorithms compiled for `set`, which must be one of this
// architecture's.
Kernels kernels_for(filters::simd::Set set);
// Those of the set the vector layer has chosen.
inline Kernels kernels() { return kernels_for(filters::simd::active()); }

// Those of each set, one function a set of simd/sets.h.
#define DPFIXUP_KERNELS_OF(set) Kernels kernels_##set();
FILTERS_SIMD_SETS(DPFIXUP_KERNELS_OF)
#undef DPFIXUP_KERNELS_OF

// The tricks of the vector code, each checked against its rule for every
// byte.
namespace tricks {

using namespace rules;

// A digit, moved up by kDigitShift, is one of the signed bytes below
// kAfterDigits, the lowest there are: an addition and a signed compare.
inline constexpr std::uint8_t kDigitShift = static_cast<std::uint8_t>(0x80 - digits.front());
inline constexpr std::int8_t kAfterDigits = static_cast<std::int8_t>(-128 + static_cast<int>(digits.size()));
static_assert(same_for_every_byte(
    [](char c) {
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<unsigned char>(c) + kDigitShift)) <
               kAfterDigits;
    },
    is_digit));

// Name characters are the signed bytes above kBeforeNames: a signed
// compare that only works while they end at 127.
inline constexpr std::int8_t kBeforeNames = static_cast<std::int8_t>(kFirstNameChar - 1);
static_assert(kLastNameChar == 127, "the signed compare takes every byte up to 127");
static_assert(same_for_every_byte([](char c) { return static_cast<signed char>(c) > kBeforeNames; },
                                  [](char c) { return is_name_char(c); }));

// Setting the bits of kExponentFold turns each exponent letter, and no
// other byte, into kExponentFolded: the letters differ in case and in
// their lowest bit only.
inline constexpr std::uint8_t kExponentFold = 0x21;
inline constexpr std::uint8_t kExponentFolded = exponent_letters[3];
static_assert(same_for_every_byte(
    [](char c) { return static_cast<std::uint8_t>(c | kExponentFold) == kExponentFolded; }, is_exponent_letter));

// A character is plain for the constants when it is none of the digits,
// name characters, points and signs: plain_bits() finds them so.
static_assert(same_for_every_byte(plain_for_constants, [](char c) {
    return !is_digit(c) && !is_name_char(c) && c != kPoint && !is_sign(c);
}));

inline constexpr std::uint8_t kPlus = signdigits[0];
inline constexpr std::uint8_t kMinus = signdigits[1];
inline constexpr std::uint8_t kCr = kCarriageReturn;
inline constexpr std::uint8_t kNewline = '\n';
static_assert(kMarginCols <= 16, "the narrowest vector holds a margin");

} // namespace tricks

} // namespace dpfixup::detail

#endif
