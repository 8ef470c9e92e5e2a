#ifndef EXPRNORM_RULES_H
#define EXPRNORM_RULES_H

// exprnorm's special characters, each defined here once. The byte-at-a-time
// reference (reference.cc) and the vector kernel (kernel_generic.h) both
// take them from here; every other byte is an ordinary character, copied.
//
// The rules, for a line that does not begin with kHash:
//   kOpenBracket and kCloseBracket become kOpenParen and kCloseParen;
//   kQuote and kBackslash are dropped;
//   a kStar directly after a kStar, and a kEquals directly after a kEquals,
//   is dropped, so a run becomes one; a kBackslash right after a run of
//   kStar takes back that run's kStar;
//   a kBlank with a kPoint directly before or after it is dropped.
// A line that begins with kHash is copied unchanged. Everywhere, a
// kCarriageReturn directly before a kNewline is dropped.

namespace exprnorm::rules {

inline constexpr unsigned char kOpenBracket = '[';
inline constexpr unsigned char kCloseBracket = ']';
inline constexpr unsigned char kOpenParen = '(';
inline constexpr unsigned char kCloseParen = ')';
inline constexpr unsigned char kQuote = '"';
inline constexpr unsigned char kBackslash = '\\';
inline constexpr unsigned char kBlank = ' ';
inline constexpr unsigned char kPoint = '.';
inline constexpr unsigned char kStar = '*';
inline constexpr unsigned char kEquals = '=';
inline constexpr unsigned char kHash = '#';
inline constexpr unsigned char kCarriageReturn = '\r';
inline constexpr unsigned char kNewline = '\n';

// The vector kernel converts brackets by subtracting these.
inline constexpr unsigned char kOpenShift = kOpenBracket - kOpenParen;
inline constexpr unsigned char kCloseShift = kCloseBracket - kCloseParen;
static_assert(kOpenBracket > kOpenParen && kCloseBracket > kCloseParen,
              "a bracket becomes its parenthesis by subtraction, without wrapping");

// The bytes whose fate depends on the byte after them: a star (a kStar or
// kBackslash after it), a blank (a kPoint after it) and a carriage return
// (a kNewline after it). At the end of a block they wait for the next one.
constexpr bool looks_ahead(unsigned char c)
{
    return c == kStar || c == kBlank || c == kCarriageReturn;
}

// The bytes a rule looks for after another byte.
constexpr bool is_looked_ahead_at(unsigned char c)
{
    return c == kStar || c == kBackslash || c == kPoint || c == kNewline;
}

// What the kernel takes for the byte after the last one of the input: a
// byte no rule looks ahead at, so that every rule sees "no successor".
inline constexpr unsigned char kNoSuccessor = 0;
static_assert(!is_looked_ahead_at(kNoSuccessor));

// A line starts after a kNewline; the kernel finds a kHash line's span by
// carrying through its bytes up to the next kNewline, which must differ.
static_assert(kHash != kNewline);

} // namespace exprnorm::rules

#endif
