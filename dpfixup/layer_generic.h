// The operations of a set's vector layer that dpfixup's vector algorithms
// use, as a concept that each set's layer is checked against when its copy
// of the algorithms is compiled: a set that lacks one, or has it in another
// form, fails here by name rather than deep inside an algorithm.
//
// No include guard: each scan_<set>.cc includes this inside the set's
// namespace, before the algorithms' generic headers, after <concepts> and
// <cstdint>.

namespace dpfixup_layer {

template <class V>
concept Layer = requires(V v, std::uint8_t byte, std::uint16_t pair, std::uint64_t mask, const char* in, char* out,
                         const std::uint64_t* words_in, std::uint64_t* words_out) {
    // Vectors of bytes: the classifier and the joiner's scans.
    { V::kWidth } -> std::convertible_to<std::size_t>;
    { load(in) } -> std::same_as<V>;
    store(v, out);
    { splat(byte) } -> std::same_as<V>;
    { v | v } -> std::same_as<V>;
    { v & v } -> std::same_as<V>;
    { v ^ v } -> std::same_as<V>;
    { v + v } -> std::same_as<V>;
    { eq(v, v) } -> std::same_as<V>;
    { gt_s(v, v) } -> std::same_as<V>;
    { bits(v) } -> std::convertible_to<std::uint64_t>;
    { from_bits(mask) } -> std::same_as<V>;
    { select(v, v, v) } -> std::same_as<V>;
    // Vectors of 64-bit words: the run arithmetic of the block writer.
    { load(words_in) } -> std::same_as<V>;
    store(v, words_out);
    { add64(v, v) } -> std::same_as<V>;
    { andnot(v, v) } -> std::same_as<V>;
    { shl<1>(v) } -> std::same_as<V>;
    { shr<63>(v) } -> std::same_as<V>;
    { words_back(v, v) } -> std::same_as<V>;
    { any(v) } -> std::convertible_to<bool>;
    // Spreading a word with "D0" in front of its marked characters.
    { store_spread64(in, pair, mask, out) } -> std::same_as<char*>;
    // ... and with the bytes of a keep mask only: quotes taken out.
    { store_spread_kept64(in, pair, mask, mask, out) } -> std::same_as<char*>;
};

static_assert(Layer<Vec>, "the set's vector layer has every operation dpfixup's algorithms use");
// Whether the set's vector is a vector unit's, or only a model of one,
// which the block writer then works a word at a time instead.
static_assert(std::is_same_v<decltype(kVectorUnit), const bool>);

} // namespace dpfixup_layer
