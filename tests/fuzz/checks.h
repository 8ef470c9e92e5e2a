#ifndef FUZZ_CHECKS_H
#define FUZZ_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Properties of the rewriting cores, checked on one input each. A check
// returns false when a property fails. The libFuzzer targets trap on false;
// the replay driver runs the saved inputs through the same checks in the
// normal build.
namespace fuzzcheck {

// Feeding the input in blocks cut anywhere, through every vector kernel
// and the byte-at-a-time rules, gives the output of the whole input.
bool exprnorm_diff(const std::uint8_t* data, std::size_t size);
// The whole input goes through; the output is never longer than the input.
bool exprnorm_feed(const std::uint8_t* data, std::size_t size);
// The engine, holding lines at a cut and holding none, with every
// instruction set, fed the input in blocks cut anywhere, gives the output
// of the stages run one by one on the whole input, and a finished object
// gives the same again for a second input; and so does the engine reading
// each statement whole, against the stages reading them so.
bool dpfixup_diff(const std::uint8_t* data, std::size_t size);
// The whole input goes through; the output is whole lines.
bool dpfixup_feed(const std::uint8_t* data, std::size_t size);

// Cuts an input into blocks. The first two bytes are a header, not input:
// the first picks the largest block, both seed the block sizes, so the
// fuzzer can steer where the cuts fall. Each block is copied into a heap
// allocation of its own size, so a read past its end is caught by the
// address sanitizer instead of landing in the next block.
class Splitter {
public:
    Splitter(const std::uint8_t* data, std::size_t size);

    std::string_view body() const { return body_; }
    // Starts again from the first block with the same sizes.
    void rewind();
    // The next block, empty blocks included; false once the body is used up.
    bool next(std::string_view& block);

private:
    static constexpr std::size_t kHeader = 2;

    std::string_view body_;
    std::size_t limit_ = 0;   // largest block
    std::uint32_t seed_ = 0;
    std::uint32_t state_ = 0; // block-size generator
    std::size_t pos_ = 0;     // start of the next block in body_
    std::unique_ptr<char[]> copy_;
};

} // namespace fuzzcheck

#endif
