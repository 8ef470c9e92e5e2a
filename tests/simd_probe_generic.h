// The probe, written once over the vector layer; each simd_probe_<set>.cc
// (made from simd_probe_set.cc.in) includes it inside its set's namespace.

namespace simd_probe {

// Compaction in the form in.pack, which the set must be compiled in: in
// another, nothing is written, which the test sees.
inline void pack(const ProbeIn& in, ProbeOut& out)
{
    using filters::simd::Pack;
    const Block64 b = load64(in.bytes);
    char* const at = out.packed + in.offset;
    char* end = at;
    switch (in.pack) {
    case Pack::table: end = store_kept<Pack::table>(b, in.keep, at); break;
    case Pack::pext:
        if constexpr (HasPack<Pack::pext>)
            end = store_kept<Pack::pext>(b, in.keep, at);
        break;
    }
    out.packed_count = static_cast<std::size_t>(end - at);
}

// Each 64-bit lane of every vector of `b` shifted by ProbeOut::kShiftBy[i].
template <std::size_t i>
inline void shift(const Block64& b, ProbeOut& out)
{
    constexpr int n = ProbeOut::kShiftBy[i];
    for (std::size_t k = 0; k < Block64::kRegs; ++k) {
        store(shl<n>(b.r[k]), out.shl[i] + k * Vec::kWidth);
        store(shr<n>(b.r[k]), out.shr[i] + k * Vec::kWidth);
    }
}

inline void shifts(const Block64& b, ProbeOut& out)
{
    // Shift counts are template arguments, so each entry of kShiftBy needs its own call; a longer
    // table without one stops the build here.
    static_assert(ProbeOut::kShifts == 4);
    shift<0>(b, out);
    shift<1>(b, out);
    shift<2>(b, out);
    shift<3>(b, out);
}

inline void spread(const ProbeIn& in, ProbeOut& out)
{
    const char* const src = reinterpret_cast<const char*>(in.spread_src) + in.spread_from;
    char* const at = out.spread + in.spread_at;
    out.spread_count = static_cast<std::size_t>(store_spread64(src, in.pair, in.marks, at) - at);
    for (std::size_t i = 0; i < ProbeIn::kKeptSpreads; ++i) {
        char* const kept_at = out.spread_kept[i] + in.spread_at;
        out.spread_kept_count[i] = static_cast<std::size_t>(
            store_spread_kept64(src, in.pair, in.kept_marks[i], in.kept_keep[i], kept_at) - kept_at);
    }
}

// The operations on 64-bit words: each vector of `bytes` with the vector
// of `other` at the same place.
inline void words(const Block64& b, const ProbeIn& in, ProbeOut& out)
{
    const Block64 o = load64(in.other), s = load64(in.sparse);
    out.width = Vec::kWidth;
    // The loop only ors bits in, and the caller may pass a struct already filled.
    out.any = 0;
    for (std::size_t k = 0; k < Block64::kRegs; ++k) {
        store(add64(b.r[k], o.r[k]), out.add64 + k * Vec::kWidth);
        store(words_back(b.r[k], o.r[k]), out.words_back + k * Vec::kWidth);
        // With 16-byte vectors, a bit in byte 40 of `sparse` is in vector 2 and gives 4.
        out.any |= unsigned{any(s.r[k])} << k;
        // Brings vector k's bits down to bit 0: with 32-byte vectors, k = 1 shifts by 32.
        const Vec m = from_bits(in.keep >> (k * Vec::kWidth));
        store(select(m, b.r[k], o.r[k]), out.select + k * Vec::kWidth);
    }
}

inline void run(const ProbeIn& in, ProbeOut& out)
{
    const Block64 b = load64(in.bytes);
    const Block64 a = splat64(in.a);
    out.eq = eq_bits(b, in.a);
    out.in_range = in_range_bits(b, in.lo, in.hi);
    out.gt_s = gt_s_bits(b, static_cast<std::int8_t>(in.a));
    out.from_bits_back = bitmask(from_bits64(in.keep));
    store64(b + a, out.ops[ProbeOut::kAdd]);
    store64(b - a, out.ops[ProbeOut::kSub]);
    store64(andnot(b, a), out.ops[ProbeOut::kAndNot]);
    store64(b | a, out.ops[ProbeOut::kOr]);
    store64(b & a, out.ops[ProbeOut::kAnd]);
    store64(b ^ a, out.ops[ProbeOut::kXor]);
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        store(adds_u(b.r[i], a.r[i]), out.ops[ProbeOut::kAddSat] + i * Vec::kWidth);
    // Each load finds the same 16 bytes in every 16-byte part, whatever the vector width, because
    // the table is repeated.
    for (std::size_t i = 0; i < Block64::kRegs; ++i)
        store(lookup16(load(in.table + i * Vec::kWidth), b.r[i]), out.lookup + i * Vec::kWidth);
    out.kept_count = static_cast<std::size_t>(store_kept(b, in.keep, out.kept) - out.kept);
    shifts(b, out);
    spread(in, out);
    words(b, in, out);
}

} // namespace simd_probe
