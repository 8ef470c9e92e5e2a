#ifndef DPFIXUP_SHORTLINE_H
#define DPFIXUP_SHORTLINE_H

#include <cstddef>
#include <string_view>

namespace dpfixup::detail {

// The longest line rewrite_short() takes: its characters and the position
// just past them fit the 128 bits of a mask.
inline constexpr std::size_t kShortLine = 127;

// The constant stage for a line of at most kShortLine characters without
// double quotes, with every digit run decided at once by bit-mask
// arithmetic instead of one run after another. Writes the rewritten text at
// `w` (room for twice the text and two more bytes) and returns the new write
// position; or returns nullptr, having written nothing that counts, when a
// digit run's fate depends on how a run before it was decided (as in
// "a12.5", where "12" is part of a name and ".5" then no fraction). The
// caller then runs the run-by-run scan, which decides every line.
char* rewrite_short(std::string_view s, char* w);

} // namespace dpfixup::detail

#endif
