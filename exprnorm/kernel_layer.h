// The operations of a set's vector layer that exprnorm's kernel uses, as
// concepts that each set's layer is checked against when its copy of the
// kernel is compiled: a set that lacks one, or has it in another form,
// fails here by name rather than deep inside the kernel.
//
// No include guard: each kernel_<set>.cc includes this inside the set's
// namespace, before kernel_generic.h, after <concepts>, <cstddef>,
// <cstdint> and <type_traits>.

namespace exprnorm_layer {

template <class V, class B>
concept Layer = requires(V v, B b, std::uint8_t byte, std::uint64_t mask, const unsigned char* in,
                         const V* regs, char* out) {
    // Vectors of bytes: the rules, lane by lane, and the brackets' lookup.
    { V::kWidth } -> std::convertible_to<std::size_t>;
    { load(in) } -> std::same_as<V>;
    { splat(byte) } -> std::same_as<V>;
    { v | v } -> std::same_as<V>;
    { v & v } -> std::same_as<V>;
    { v ^ v } -> std::same_as<V>;
    { andnot(v, v) } -> std::same_as<V>;
    { eq(v, v) } -> std::same_as<V>;
    { adds_u(v, v) } -> std::same_as<V>;
    { lookup16(v, v) } -> std::same_as<V>;
    // Blocks of 64 bytes (block64.h over the vectors): a chunk, its
    // neighbours and its '#' lines.
    { B::kRegs } -> std::convertible_to<std::size_t>;
    { b.r[0] } -> std::same_as<V&>;
    { load64(in) } -> std::same_as<B>;
    { eq(b, byte) } -> std::same_as<B>;
    { eq_bits(b, byte) } -> std::convertible_to<std::uint64_t>;
    { bitmask(b) } -> std::convertible_to<std::uint64_t>;
    { from_bits64(mask) } -> std::same_as<B>;
    { b | b } -> std::same_as<B>;
    { b - b } -> std::same_as<B>;
    { andnot(b, b) } -> std::same_as<B>;
    // Compaction by the table, which every set has; a set with another
    // form specialises block64.h's Packer for it, and the kernel is
    // compiled in each form the set has (HasPack).
    { store_kept64(regs, mask, out) } -> std::same_as<char*>;
};

static_assert(Layer<Vec, Block64>, "the set's vector layer has every operation exprnorm's kernel uses");
// Whether the set's lookup is fast enough for the brackets, or the kernel
// compares instead.
static_assert(std::is_same_v<decltype(kFastLookup16), const bool>);

} // namespace exprnorm_layer
