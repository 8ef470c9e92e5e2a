#include "checks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace fuzzcheck {
namespace {

// Largest block sizes to choose from: single bytes, sizes around the
// vector widths, and blocks far longer than a line.
constexpr std::size_t kLimits[] = {1, 3, 8, 17, 33, 65, 300, 70000};

// A linear congruential step (the constants of Numerical Recipes): cheap and
// the same on every platform, so a saved input always cuts the same way.
std::uint32_t lcg(std::uint32_t x) { return x * 1664525u + 1013904223u; }

} // namespace

Splitter::Splitter(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t header[kHeader] = {};
    const std::size_t have = std::min(size, kHeader);
    std::memcpy(header, data, have);
    body_ = {reinterpret_cast<const char*>(data) + have, size - have};
    limit_ = kLimits[header[0] % std::size(kLimits)];
    seed_ = static_cast<std::uint32_t>(header[0]) << 8 | header[1];
    rewind();
}

void Splitter::rewind()
{
    state_ = seed_;
    pos_ = 0;
}

bool Splitter::next(std::string_view& block)
{
    if (pos_ >= body_.size())
        return false;
    state_ = lcg(state_);
    // The high bits of the step are the well-mixed ones.
    const std::size_t want = (state_ >> 8) % (limit_ + 1);
    const std::size_t n = std::min(want, body_.size() - pos_);
    copy_ = std::make_unique<char[]>(n);
    std::memcpy(copy_.get(), body_.data() + pos_, n);
    pos_ += n;
    block = {copy_.get(), n};
    return true;
}

} // namespace fuzzcheck
