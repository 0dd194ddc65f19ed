/*
 * Permutes elements into bit-reversed order by exchanges read from a prepared list; large orders
 * go through 64 x 64 tiles that are copied to contiguous memory, permuted there and copied out.
 * The builders have to run first: one writes the swap list of an order, the other a table of tile
 * partners followed by the swap list of a single tile. The permuting functions only read these
 * tables, so each call needs the table built for its own size.
 */
#include "transform/fft/bit_reversal.h"

#include <cstring>
#include <utility>

#include "frame/placement.h"

namespace kolac::fft {
namespace {

constexpr int TileBits = 6;
constexpr int TileSide = 1 << TileBits;
constexpr int TileElements = TileSide * TileSide;

template <class T>
void permute(T* x, int n, const int32_t* list) {
    if (n < 4) return;
    const int h = n / 2;
    // The outer bits of an index trade places while the middle bits go from i to j. For 32
    // elements the pair 4, 16 gives i = 2, j = 8, h = 16 and swaps 2 with 8, 3 with 24, 18 with 9
    // and 19 with 25.
    for (; list[0] != 0; list += 2) {
        const int i = list[0] / 2, j = list[1] / 2;
        std::swap(x[i], x[j]);
        std::swap(x[i + 1], x[h + j]);
        std::swap(x[h + i], x[j + 1]);
        std::swap(x[h + i + 1], x[h + j + 1]);
    }
    // The 0 that ends the pairs is the fixed point 0.
    for (int f = 0;; f = *++list / 4) {
        std::swap(x[2 * f + 1], x[h + 2 * f]);
        if (list[1] == 0) break;
    }
}

/// The rows of tile column `column` (64 rows of 64 elements, `pitch` apart) and back.
template <class T>
void gatherTile(const T* src, T* tile, ptrdiff_t pitch) {
    for (int r = 0; r < TileSide; ++r) std::memcpy(tile + r * TileSide, src + r * pitch, TileSide * sizeof(T));
}

template <class T>
void scatterTile(T* dst, const T* tile, ptrdiff_t pitch) {
    for (int r = 0; r < TileSide; ++r) std::memcpy(dst + r * pitch, tile + r * TileSide, TileSide * sizeof(T));
}

// With n = r N/64 + 64 m + c, rev(n) = rev6(c) N/64 + 64 rev(m) + rev6(r): tile m is the image of tile rev(m),
// reversed inside over 12 bits.
template <class T>
void tiled(const T* src, T* dst, int order, const int32_t* table, void* work) {
    const ptrdiff_t pitch = ptrdiff_t{1} << (order - TileBits);
    const int tiles = 1 << (order - 2 * TileBits);
    const int32_t* list = table + tiles;
    T* first = static_cast<T*>(work);
    T* second = first + TileElements;
    for (int m = 0; m < tiles; ++m) {
        // Both are column offsets, 64 m and 64 rev(m), so they compare directly. In place, a
        // partner below own needs no work: the pass at the smaller offset has already exchanged
        // both tiles.
        const ptrdiff_t own = ptrdiff_t{TileSide} * m, partner = table[m];
        if (src != dst) {
            gatherTile(src + partner, first, pitch);
            permute(first, TileElements, list);
            scatterTile(dst + own, first, pitch);
        } else if (partner > own) {
            // Both tiles must be gathered before either is scattered, since each one lands where
            // the other came from.
            gatherTile(dst + own, first, pitch);
            gatherTile(dst + partner, second, pitch);
            permute(first, TileElements, list);
            permute(second, TileElements, list);
            scatterTile(dst + partner, first, pitch);
            scatterTile(dst + own, second, pitch);
        } else if (partner == own) {
            gatherTile(dst + own, first, pitch);
            permute(first, TileElements, list);
            scatterTile(dst + own, first, pitch);
        }
    }
}

}  // namespace

int32_t* BuildBitReversalSwapList_32s(int order, int32_t* pDst) {
    if (order < 2) return pDst;
    const int m = 1 << (order - 2);
    int pairs = 0, fixed = m - 1;
    for (int i = 1, j = 0; i < m; ++i) {
        // Adds one to j from its top bit downwards, so j stays the reversal of i. With m = 8, j =
        // 4 at i = 1 becomes 2 at i = 2.
        int k = m / 2;
        for (; k <= j; k /= 2) j -= k;
        j += k;
        if (i < j) {
            pDst[pairs++] = 4 * i;
            pDst[pairs++] = 4 * j;
        } else if (i == j) {
            pDst[fixed--] = 4 * i;
        }
    }
    // Pairs grow from the front and nonzero fixed points from the back, leaving exactly this one
    // entry between them. For order 5 the list is 4, 16, 12, 24, 0, 28, 20, 8, 0.
    pDst[pairs] = 0;
    pDst[m] = 0;
    return alignUp(pDst + m + 1, 64);
}

void BitReverseBySwapList_32sc_I(Complex_32sc* pSrcDst, int n, const int32_t* pList) { permute(pSrcDst, n, pList); }
void BitReverseBySwapList_32fc_I(Complex_32fc* pSrcDst, int n, const int32_t* pList) { permute(pSrcDst, n, pList); }
void BitReverseBySwapList_32f_I(float* pSrcDst, int n, const int32_t* pList) { permute(pSrcDst, n, pList); }

int32_t* BuildLargeBitReversalTable_32s(int order, int tileBits, int32_t* pDst) {
    const int count = 1 << (order - 2 * tileBits);
    pDst[0] = 0;
    for (int i = 1, j = 0; i < count; ++i) {
        int k = count / 2;
        for (; k <= j; k /= 2) j -= k;
        j += k;
        pDst[i] = j << tileBits;
    }
    return BuildBitReversalSwapList_32s(2 * tileBits, pDst + count);
}

void bitReverseTiled(const Complex_32fc* src, Complex_32fc* dst, int order, const int32_t* table, void* work) {
    tiled(src, dst, order, table, work);
}

void bitReverseTiled(const float* src, float* dst, int order, const int32_t* table, void* work) {
    tiled(src, dst, order, table, work);
}

}  // namespace kolac::fft
