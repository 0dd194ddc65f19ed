// The rate loop: the global step that fits the Huffman bits between the pair's two targets, with the Layer III
// partition of the quantized values and the table choice that the count implies.
#include <algorithm>
#include <array>

#include "mp3/codes.h"
#include "mp3/quantize/quantize_loop.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

// (region0_count, region1_count) by the first long band at or beyond the end of the big values.
constexpr int8_t RegionSplitTable_MP3[23][2] = {
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {2, 3},
    {3, 4}, {3, 4}, {3, 4}, {4, 5}, {4, 5}, {4, 6}, {5, 6}, {5, 6}, {5, 7}, {6, 7}, {6, 7},
};

// The largest of len >= 1 values.
int32_t largest(const int32_t* x, int len) {
    int4 wide = splat<int4>(INT32_MIN);
    int32_t narrow = INT32_MIN;
    forLanes<int4>(len, [&]<class V>(V, int i) {
        if constexpr (Scalar<V>) {
            narrow = std::max(narrow, x[i]);
        } else {
            wide = maximum(wide, load<V>(x + i));
        }
    });
    return std::max(narrow, reduce(wide, [](auto a, auto b) { return maximum(a, b); }));
}

// The tables that compete for a region, which share xlen, and the code lengths of each value pair in all of
// them at once: table t's length at bit 16 t of one word. A field's sum over a region stays below 2^16, since
// that of 288 pairs of its longest code does, so one sweep sums every candidate without carries.
struct Candidates {
    int count;
    int tables[3];
    int xlen;
    std::array<uint64_t, 256> lengths;
};

template <int... Tables>
constexpr Candidates candidates() {
    constexpr int tables[] = {Tables...};
    Candidates c{sizeof...(Tables), {Tables...}, HuffmanEncodeTable_MP3[tables[0]].xlen, {}};
    for (int t = 0; t < c.count; ++t) {
        const HuffmanEncodeEntry_MP3& entry = HuffmanEncodeTable_MP3[c.tables[t]];
        for (int i = 0; i < c.xlen * c.xlen; ++i) c.lengths[i] |= uint64_t{entry.codes[i].length} << (16 * t);
    }
    return c;
}

inline constexpr Candidates SmallCandidates[] = {candidates<1>(),       candidates<2, 3>(),       candidates<5, 6>(),
                                                 candidates<7, 8, 9>(), candidates<10, 11, 12>(), candidates<13, 15>()};
// The escape tables 16..23 share one code table, and so do 24..31; their linbits differ.
inline constexpr Candidates EscapeCandidates = candidates<16, 24>();

constexpr bool fieldsHoldARegion(const Candidates& c) {
    for (const uint64_t word : c.lengths) {
        for (int t = 0; t < c.count; ++t) {
            if (288 * ((word >> (16 * t)) & 0xFFFF) >= 1 << 16) return false;
        }
    }
    return true;
}
static_assert(std::ranges::all_of(SmallCandidates, fieldsHoldARegion) && fieldsHoldARegion(EscapeCandidates));

// What one sweep over a region's pairs gathers: the code lengths of all candidates, the non-zero values, which
// take a sign bit each, and the values of 15 and above, which take linbits each.
struct RegionSums {
    uint64_t lengths = 0;
    int64_t signs = 0, escapes = 0;

    // The bits of the region with candidate t, whose escapes take `linbits`.
    int64_t bits(int t, int linbits) const {
        return static_cast<int64_t>((lengths >> (16 * t)) & 0xFFFF) + signs + linbits * escapes;
    }
};

RegionSums sweep(const int32_t* ix, int len, const Candidates& c) {
    RegionSums sums;
    for (int i = 0; i < len; i += 2) {
        const int32_t x = ix[i], y = ix[i + 1];
        sums.lengths += c.lengths[static_cast<size_t>(c.xlen * std::min(x, 15) + std::min(y, 15))];
        sums.signs += (x != 0) + (y != 0);
        sums.escapes += (x >= 15) + (y >= 15);
    }
    return sums;
}

// A region's table and its bits with it.
struct RegionTable {
    int32_t table = 0;
    int64_t bits = 0;
};

// The first candidate whose xlen exceeds m, then a later one wherever it costs no more.
RegionTable smallTables(const int32_t* ix, int len, int32_t m) {
    constexpr int8_t GroupOf[15] = {0, 0, 1, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5};
    const Candidates& c = SmallCandidates[GroupOf[m]];
    const RegionSums sums = sweep(ix, len, c);
    RegionTable best{c.tables[0], sums.bits(0, 0)};
    for (int t = 1; t < c.count; ++t) {
        const int64_t bits = sums.bits(t, 0);
        if (bits <= best.bits) best = {c.tables[t], bits};
    }
    return best;
}

// The narrowest escape of each code table that holds m; the second only when strictly cheaper.
RegionTable escapeTables(const int32_t* ix, int len, int32_t m) {
    int t1 = 16, t2 = 24;
    while (HuffmanEncodeTable_MP3[t1].linmax <= m - 15) ++t1;
    while (HuffmanEncodeTable_MP3[t2].linmax <= m - 15) ++t2;
    const RegionSums sums = sweep(ix, len, EscapeCandidates);
    const RegionTable first{t1, sums.bits(0, HuffmanEncodeTable_MP3[t1].linbits)};
    const RegionTable second{t2, sums.bits(1, HuffmanEncodeTable_MP3[t2].linbits)};
    return second.bits < first.bits ? second : first;
}

RegionTable selectRegionTable(const int32_t* ix, int len) {
    if (len < 1) return {};
    const int32_t m = largest(ix, len);
    if (m == 0) return {};
    return m < 15 ? smallTables(ix, len, m) : escapeTables(ix, len, m);
}

// The bands follow each other in line order; a run of them with the same step goes to the line quantizer in one
// call, which gives every line what its band's own call would.
void quantizeBands(const int32_t* xr, int32_t* ix, const SideInfo_MP3& si, const int8_t* sf, int step,
                   const int16_t* table) {
    int runFirst = 0, runEnd = 0, runStep = 0;
    const auto band = [&](int end, int bandStep) {
        if (bandStep != runStep && runEnd > runFirst) {
            QuantizeLines_MP3_32s(xr + runFirst, ix + runFirst, runEnd - runFirst, runStep);
            runFirst = runEnd;
        }
        runStep = bandStep;
        runEnd = end;
    };
    const int scale = 2 * (si.scalefac_scale + 1);
    if (si.block_type != 2) {
        for (int sfb = 0; sfb < 22; ++sfb) {
            band(table[sfb + 1], step - scale * (sf[sfb] + si.preflag * PretabTable_MP3[sfb]));
        }
    } else {
        for (int sfb = 0; sfb < 13; ++sfb) {
            const int start = table[sfb], width = table[sfb + 1] - start;
            for (int w = 0; w < 3; ++w) {
                band(3 * start + (w + 1) * width, step - 8 * si.subblock_gain[w] - scale * sf[3 * sfb + w]);
            }
        }
    }
    QuantizeLines_MP3_32s(xr + runFirst, ix + runFirst, runEnd - runFirst, runStep);
}

bool outOfRange(const int32_t* ix) { return largest(ix, 576) > MaxIx; }

}  // namespace

int32_t SelectRegionTable_MP3(const int32_t* pIx, int len) { return selectRegionTable(pIx, len).table; }

namespace {

// The zero region from the top, then the quadruples of values up to 1 below it: returns the end of the big
// values and the number of quadruples.
int partition(const int32_t* ix, int* quads) {
    // The zero pairs from the top end below the pair of the last non-zero line, found four lines at a time.
    int block = 576 - 4;
    while (block >= 0 && !anySet(load<int4>(ix + block))) block -= 4;
    int last = block + 3;
    while (last >= 0 && ix[last] == 0) --last;
    int n = last < 0 ? 0 : (last & ~1) + 2;
    const int limit = n / 4;
    *quads = 0;
    while (*quads < limit && ix[n - 1] <= 1 && ix[n - 2] <= 1 && ix[n - 3] <= 1 && ix[n - 4] <= 1) {
        ++*quads;
        n -= 4;
    }
    return n;
}

void splitRegions(int n, SideInfo_MP3* si, QuantLoopContext_MP3* ctx, const int16_t* table) {
    int r0 = 0, r1 = 0;
    if (n != 0 && si->window_switching_flag != 0) {
        r0 = si->block_type == 2 ? 8 : 7;
        r1 = 20 - r0;
    } else if (n != 0) {
        int c = 0;
        while (c < 22 && table[c] < n) ++c;
        r0 = RegionSplitTable_MP3[c][0];
        r1 = RegionSplitTable_MP3[c][1];
        while (r0 > 0 && table[r0 + 1] > n) --r0;
        while (r1 > 0 && table[r0 + r1 + 2] > n) --r1;
    }
    si->region0_count = r0;
    si->region1_count = r1;
    const bool normal = si->block_type == 0;
    const int e0 = std::min<int>(normal ? table[r0 + 1] : 36, n);
    const int e1 = std::min<int>(normal ? table[r0 + r1 + 2] : n, n);
    ctx->regionLines[0] = e0;
    ctx->regionLines[1] = e1 - e0;
    ctx->regionLines[2] = n - e1;
}

// Ties take table B.
int64_t quadBits(const int32_t* ix, int quads, SideInfo_MP3* si) {
    si->count1table_select = 1;
    if (quads == 0) return 0;
    int64_t a = 0, b = 0;
    for (int i = 0; i < 4 * quads; i += 4) {
        const int index = 8 * ix[i] + 4 * ix[i + 1] + 2 * ix[i + 2] + ix[i + 3];
        const int signs = ix[i] + ix[i + 1] + ix[i + 2] + ix[i + 3];
        a += HuffmanEncodeTable_MP3[32].codes[index].length + signs;
        b += HuffmanEncodeTable_MP3[33].codes[index].length + signs;
    }
    si->count1table_select = a < b ? 0 : 1;
    return std::min(a, b);
}

}  // namespace

int32_t countHuffmanBits(const int32_t* pIx, SideInfo_MP3* pSI, QuantLoopContext_MP3* pCtx, const int16_t* pSfbTable) {
    int quads = 0;
    const int n = partition(pIx, &quads);
    pSI->big_values = n / 2;
    splitRegions(n, pSI, pCtx, pSfbTable);
    int64_t bits = 0;
    for (int i = 0, first = 0; i < 3; first += pCtx->regionLines[i++]) {
        const RegionTable region = selectRegionTable(pIx + first, pCtx->regionLines[i]);
        pSI->table_select[i] = region.table;
        bits += region.bits;
    }
    bits += quadBits(pIx + n, quads, pSI);
    pCtx->count1Lines = 4 * quads;
    return static_cast<int32_t>(bits);
}

namespace {

// One search: the quantization at the current step and its count, with the flags of the descent and the climb.
class RateSearch {
public:
    RateSearch(const int32_t* xr, int32_t* ix, SideInfo_MP3* si, QuantLoopContext_MP3* ctx, const int8_t* sf,
               const int32_t* sfbMax, const int16_t* table, int32_t* scratch)
        : xr_(xr), ix_(ix), si_(si), ctx_(ctx), sf_(sf), sfbMax_(sfbMax), table_(table), scratch_(scratch) {}

    int32_t run() {
        int32_t& step = ctx_->step;
        inRange_ = step >= -210 && step <= 45;
        step = std::clamp(step, -210, 45);
        bool counted = false;  // a climbing pass that the main pass would repeat at the same step is taken over
        for (;;) {
            if (!counted && !mainPass()) break;
            counted = false;
            if (bits_ == ctx_->maxHuffmanBits) break;
            if (bits_ < ctx_->maxHuffmanBits) {
                if (!descend()) break;
                continue;
            }
            if (first_) up_ = true;
            first_ = false;
            const Climb climb = stepUp();
            if (climb == Climb::Stop) break;
            counted = climb == Climb::Counted;
        }
        ctx_->hufBits = bits_;
        return bits_;
    }

private:
    enum class Climb { Stop, OutOfRange, Counted };

    bool quantize() {
        quantizeBands(xr_, ix_, *si_, sf_, ctx_->step, table_);
        if (outOfRange(ix_)) return false;
        bits_ = countHuffmanBits(ix_, si_, ctx_, table_);
        return true;
    }

    // The quantization at the current step, one step coarser while a value is out of range; false when even the
    // top step leaves one out of range, and the pair is coded without values there.
    bool mainPass() {
        while (!quantize()) {
            inRange_ = false;
            if (ctx_->step >= 45) {
                codeNoValues();
                return false;
            }
            ++ctx_->step;
        }
        return true;
    }

    void codeNoValues() {
        std::fill(ix_, ix_ + 576, 0);
        bits_ = countHuffmanBits(ix_, si_, ctx_, table_);
    }

    // The noise is measured only where it decides, and only up to the first noisy band.
    bool noisy() const {
        return CalcQuantNoise_MP3(xr_, ix_, si_, sf_, ctx_->step, ctx_->allowed, sfbMax_, table_, scratch_, true) != 0;
    }

    // Under budget: a finer step while the bits stay below the low target or a band is noisy.
    bool descend() {
        if (first_) up_ = false;
        first_ = false;
        if (!inRange_ || up_ || (bits_ >= ctx_->lowTarget && !noisy())) return false;
        if (ctx_->step <= -210) return false;
        ctx_->step -= inc_;
        if (inc_ > 1) inc_ /= 2;
        up_ = false;
        return true;
    }

    // Over budget: one step coarser until the data fits; at the top step the pair is coded without values.
    Climb stepUp() {
        if (ctx_->step >= 45) {
            codeNoValues();
            return Climb::Stop;
        }
        ++ctx_->step;
        if (!quantize()) return Climb::OutOfRange;
        if (bits_ <= ctx_->maxHuffmanBits && !up_) return Climb::Stop;
        up_ = true;
        return Climb::Counted;
    }

    const int32_t* xr_;
    int32_t* ix_;
    SideInfo_MP3* si_;
    QuantLoopContext_MP3* ctx_;
    const int8_t* sf_;
    const int32_t* sfbMax_;
    const int16_t* table_;
    int32_t* scratch_;
    int32_t bits_ = 0;
    int inc_ = 8;
    bool first_ = true, up_ = false, inRange_ = true;
};

}  // namespace

int32_t QuantizeInnerLoop_MP3(const int32_t* pXr, int32_t* pIx, SideInfo_MP3* pSI, QuantLoopContext_MP3* pCtx,
                              const int8_t* pScaleFactor, const int32_t* pSfbMax, const int16_t* pSfbTable,
                              int32_t* pScratch) {
    return RateSearch(pXr, pIx, pSI, pCtx, pScaleFactor, pSfbMax, pSfbTable, pScratch).run();
}

}  // namespace kolac::mp3
