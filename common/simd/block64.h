// 64 bytes at a time, written once over a set's vector of bytes.
//
// No include guard: each set's header (sse2.h, avx2.h, neon.h, scalar.h)
// includes this inside its own namespace, after defining its `Vec` and:
//   load, store, splat, operators | & ^ + -, andnot, eq, le_u, gt_s,
//   adds_u, lookup16, kFastLookup16,
//   bits64 (the compare results of 64 bytes as one mask) and
//   store_kept64 (compaction); a set with another form of compaction
//   specialises Packer for it after including this.
// Needs <cstddef>, <cstdint> and simd/dispatch.h, which the set's header
// includes first.

// 64 bytes in as many vectors as that takes. Bit k of a mask of 64 bits
// stands for byte k.
struct Block64 {
    static constexpr std::size_t kRegs = 64 / Vec::kWidth;
    static_assert(kRegs * Vec::kWidth == 64, "a vector's width divides 64");
    Vec r[kRegs];
};

// True in the lanes of `a` that lie in [lo, hi], as unsigned bytes.
inline Vec in_range(Vec a, std::uint8_t lo, std::uint8_t hi)
{
    return le_u(a - splat(lo), splat(static_cast<std::uint8_t>(hi - lo)));
}

inline Block64 load64(const void* p)
{
    Block64 b;
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        b.r[i] = load(static_cast<const unsigned char*>(p) + i * Vec::kWidth);
    return b;
}

inline void store64(const Block64& b, void* p)
{
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        store(b.r[i], static_cast<unsigned char*>(p) + i * Vec::kWidth);
}

inline Block64 splat64(std::uint8_t c)
{
    Block64 b;
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        b.r[i] = splat(c);
    return b;
}

// Lane-wise operations; no lambdas, which some compilers leave out of a
// target region.
#define FILTERS_SIMD_BLOCK64_OP(op)                                                                \
    inline Block64 operator op(const Block64& a, const Block64& b)                                 \
    {                                                                                              \
        Block64 out;                                                                               \
        for (std::size_t i = 0; i < Block64::kRegs; ++i)                                           \
            out.r[i] = a.r[i] op b.r[i];                                                           \
        return out;                                                                                \
    }
FILTERS_SIMD_BLOCK64_OP(|)
FILTERS_SIMD_BLOCK64_OP(&)
FILTERS_SIMD_BLOCK64_OP(^)
FILTERS_SIMD_BLOCK64_OP(+)
FILTERS_SIMD_BLOCK64_OP(-)
#undef FILTERS_SIMD_BLOCK64_OP

// a & ~b
inline Block64 andnot(const Block64& a, const Block64& b)
{
    Block64 out;
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        out.r[i] = andnot(a.r[i], b.r[i]);
    return out;
}

// 0xff in the bytes equal to `c`.
inline Block64 eq(const Block64& a, std::uint8_t c)
{
    Block64 out;
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        out.r[i] = eq(a.r[i], splat(c));
    return out;
}

// The top bits of 64 compare results as a mask.
inline std::uint64_t bitmask(const Block64& m) { return bits64(m.r); }

// The bytes equal to `c`.
inline std::uint64_t eq_bits(const Block64& a, std::uint8_t c) { return bitmask(eq(a, c)); }

// The bytes in [lo, hi], as unsigned bytes.
inline std::uint64_t in_range_bits(const Block64& a, std::uint8_t lo, std::uint8_t hi)
{
    Block64 m;
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        m.r[i] = in_range(a.r[i], lo, hi);
    return bitmask(m);
}

// The bytes greater than `c`, as signed bytes.
inline std::uint64_t gt_s_bits(const Block64& a, std::int8_t c)
{
    Block64 m;
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        m.r[i] = gt_s(a.r[i], splat(static_cast<std::uint8_t>(c)));
    return bitmask(m);
}

// 0xff in the bytes whose bits are set in `m`: the inverse of bitmask().
inline Block64 from_bits64(std::uint64_t m)
{
    Block64 out;
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        out.r[i] = from_bits(m >> (i * Vec::kWidth));
    return out;
}

// Writes the bytes of `b` whose bits are set in `keep` at `w`, in order,
// and returns the new write position. May write up to 64 bytes from `w`
// whatever it keeps, but never more.
inline char* store_kept(const Block64& b, std::uint64_t keep, char* w)
{
    if (keep == ~std::uint64_t{0}) {
        store64(b, w);
        return w + 64;
    }
    return store_kept64(b.r, keep, w);
}

// Compaction in the form P: store(r, keep, w) writes the bytes of the
// 64 / kWidth vectors at `r` whose bits are set in `keep` at `w`, in order,
// and returns the new write position. Each writes no more than 64 bytes
// from `w`.
template <Pack P>
struct Packer;

template <>
struct Packer<Pack::table> {
    static char* store(const Vec* r, std::uint64_t keep, char* w) { return store_kept64(r, keep, w); }
};

// Whether the set is compiled in the form of compaction P: every set has
// the table, and a set with a form of its own specialises Packer for it
// after including this, so ask only once its header is complete.
template <Pack P>
concept HasPack = requires(const Vec* r, std::uint64_t keep, char* w) { Packer<P>::store(r, keep, w); };

// store_kept() in the form P. Unlike store_kept(), no branch for a vector
// kept whole: where many vectors are and many are not, its mispredictions
// cost more than the compaction it saves.
template <Pack P>
inline char* store_kept(const Block64& b, std::uint64_t keep, char* w)
{
    return Packer<P>::store(b.r, keep, w);
}
