// The vector quantizer's code book state and the distance kernels that its selections share.
//
// The header lies at the caller's pointer as it is, at any alignment; behind it, from the next 64-byte boundary,
// the rows (each padded to 64 bytes), then the scratch arrays of height items each, padded to 64 bytes: the
// distance and sign of every code vector, and two candidate lists (distance, index, sign), so that one book can
// serve both places of a two-book selection.
#pragma once

#include <cstdint>
#include <cstring>

#include "frame/placement.h"
#include "kolac/vlc.h"
#include "vector/lanes.h"

namespace kolac::vlc {

struct VqHeader {
    int32_t height;
    int32_t step;
    int32_t valid;
    int32_t allocatedFlag;
};

/// The distance that no candidate reaches: the float with the bits 0x7E967699.
inline constexpr float NoDistance = 1e38f;
static_assert(__builtin_bit_cast(uint32_t, NoDistance) == 0x7E967699);

struct CandidateList {
    float* distance;
    int32_t* index;
    int32_t* sign;
};

class CodeBook {
public:
    static constexpr int HeaderBytes = 64;
    static constexpr int ListCount = 2;

    /// The bytes of a state, which all layouts fit; above INT_MAX for sizes that an int cannot hold. The bytes of
    /// one code vector are tested alone first, so that the product stays within 62 bits for every step and height.
    static int64_t sizeFor(int step, int height) {
        const int64_t vectorBytes = 16 * int64_t{step} + 336;
        if (vectorBytes > INT32_MAX) return int64_t{INT32_MAX} + 1;
        return vectorBytes * height + 1744;
    }

    explicit CodeBook(const VqCodeBookState_32f* state)
        : memory_(reinterpret_cast<uint8_t*>(const_cast<VqCodeBookState_32f*>(state))) {
        std::memcpy(&header_, memory_, sizeof header_);
    }

    int height() const { return header_.height; }
    int step() const { return header_.step; }

    /// 64-byte aligned.
    float* row(int j) const { return reinterpret_cast<float*>(rows() + int64_t{j} * rowBytes()); }

    float* distance() const { return reinterpret_cast<float*>(scratch(0)); }
    int32_t* sign() const { return reinterpret_cast<int32_t*>(scratch(1)); }
    CandidateList list(int which) const {
        return {reinterpret_cast<float*>(scratch(2 + 3 * which)), reinterpret_cast<int32_t*>(scratch(3 + 3 * which)),
                reinterpret_cast<int32_t*>(scratch(4 + 3 * which))};
    }

private:
    uint8_t* rows() const { return alignUp(memory_ + HeaderBytes, 64); }
    int64_t rowBytes() const { return roundUp(4 * int64_t{header_.step}, 64); }
    uint8_t* scratch(int which) const {
        return rows() + header_.height * rowBytes() + which * roundUp(4 * int64_t{header_.height}, 64);
    }

    uint8_t* memory_;
    VqHeader header_;
};

/// Sum w (c - x)^2 and sum w (c + x)^2 over n floats, in one pass; each term is the square times the weight.
KOLAC_INLINE void weightedDistances(const float* c, const float* x, const float* w, int n, float& plus, float& minus) {
    float8 plus8{};
    float8 minus8{};
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const float8 cv = load<float8>(c + k);
        const float8 xv = load<float8>(x + k);
        const float8 wv = load<float8>(w + k);
        const float8 d = cv - xv;
        const float8 s = cv + xv;
        plus8 += d * d * wv;
        minus8 += s * s * wv;
    }
    plus = reduce(plus8, [](auto a, auto b) { return a + b; });
    minus = reduce(minus8, [](auto a, auto b) { return a + b; });
    for (; k < n; ++k) {
        const float d = c[k] - x[k];
        const float s = c[k] + x[k];
        plus += d * d * w[k];
        minus += s * s * w[k];
    }
}

/// The distance of one division to the code vector c, and its sign mark, into the code book's scratch at the
/// vector's place. With polarity the negation counts where it is closer, and with `negatedOnTie` also where it is
/// as close. The distance is multiplied by `scale`, a power of two.
KOLAC_INLINE void VQWeightedDistance_32f(const float* c, float* distance, int32_t* sign, const float* x, const float* w,
                                         int n, bool polarity, bool negatedOnTie, float scale) {
    float plus;
    float minus;
    weightedDistances(c, x, w, n, plus, minus);
    plus *= scale;
    minus *= scale;
    const bool negated = polarity && (negatedOnTie ? minus <= plus : minus < plus);
    *distance = negated ? minus : plus;
    *sign = negated ? 1 : 0;
}

/// VQWeightedDistance_32f for every code vector.
void measureCodeVectors(const CodeBook& book, const float* x, const float* w, int n, bool polarity, bool negatedOnTie,
                        float scale);

/// Collects in `list` the best `count` (1..height) code vectors of the distances that measureCodeVectors left:
/// ascending, a later equal distance before an earlier one except in the last place. With height <= count the
/// code vectors in order, and places past the last repeat it. Unfilled places hold code vector 0.
void collectCandidates(const CodeBook& book, int count, CandidateList list);

/// Whether every length lies in 0..step.
bool lengthsFit(const int* pLength, int nDiv, int step);

}  // namespace kolac::vlc
