/*
 * Tests a filter that runs across successive blocks: an output sample combines the samples at the
 * same index in the current and earlier blocks, with one tap per block. A state is allocated, fed
 * one block per call and freed, while a reference sum over the block history gives the bits to
 * match. Further tests cover refused sizes, junk or foreign states passed in by a cast, and
 * clean-up when allocation fails.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kolac/kolac.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using Block = std::vector<float>;

// The defining sum, in the order that fixes its bits. `history` ends with the current block.
Block filterByDefinition(const std::vector<Block>& history, const Block& taps) {
    // Neither argument may be empty: without taps this subtraction wraps around, and back() needs
    // a block.
    const size_t oldest = taps.size() - 1;
    Block result(history.back().size());
    for (size_t i = 0; i < result.size(); ++i) {
        // Term k pairs tap k with the block from k calls ago. Blocks before the first call count
        // as zeros, which is how a fresh state has to behave.
        const auto term = [&](size_t k) { return k < history.size() ? taps[k] * history.rbegin()[k][i] : 0.0f; };
        // Four taps are summed as ((t3 + t0) + t1) + t2. With a single tap the oldest term is also
        // the newest, so it must be taken only once.
        result[i] = oldest == 0 ? term(0) : term(oldest) + term(0);
        for (size_t k = 1; k < oldest; ++k) result[i] += term(k);
    }
    return result;
}

TEST(BlockFir, MatchesItsDefinitionInPlaceAndWithChangingTaps) {
    for (const auto& [order, blockLen] : {std::pair{1, 9}, {2, 5}, {4, 16}, {7, 27}}) {
        FIRBlockState_32f* state = nullptr;
        ASSERT_EQ(kolsFIRBlockInitAlloc_32f(&state, order, blockLen), StatusOk);
        std::vector<Block> history;
        // The calls run from the start, when earlier blocks are still missing, past the point
        // where old blocks drop out of the sum.
        for (int call = 0; call < 3 * order; ++call) {
            history.push_back(noise(blockLen, 1, call));
            const bool inPlace = call % 2 == 1;
            // src is a copy that lives for one call, so an in-place result leaves the history
            // intact, and the state has to keep the input samples itself.
            const ExactBuffer src(history.back());
            const ExactBuffer taps(noise(order, 1, 100 + call), inPlace ? 4 : 0);
            const ExactBuffer<float> separate(blockLen);
            const auto& dst = inPlace ? src : separate;
            // Misaligned taps change the status but not the output, which must still match the
            // definition. The taps are new in each call and apply to the earlier blocks too.
            EXPECT_EQ(kolsFIRBlockOne_32f(src.data(), dst.data(), state, taps.data()),
                      inPlace ? StatusMisalignedData : StatusOk);
            EXPECT_EQ(dst.values(), filterByDefinition(history, taps.values())) << order << " taps, call " << call;
        }
        EXPECT_EQ(kolsFIRBlockFree_32f(state), StatusOk);
    }
}

TEST(BlockFir, RefusesSizesThatItsStateCannotHold) {
    const struct {
        int order, blockLen;
        Status status;
    } cases[] = {
        {0, 4, StatusBadFilterSize},         {4, 0, StatusBadFilterSize}, {32768, 4, StatusBadFilterSize},
        {4, 65536 + 4, StatusBadFilterSize}, {2, 32765, StatusNoMemory},  {32767, 32764, StatusNoMemory},
    };
    // Starts the count afresh, so that the check after the loop sees only what these refused calls
    // left behind.
    companion() = {};
    for (const auto& [order, blockLen, status] : cases) {
        FIRBlockState_32f* state = nullptr;
        EXPECT_EQ(kolsFIRBlockInitAlloc_32f(&state, order, blockLen), status) << order << " x " << blockLen;
        EXPECT_EQ(state, nullptr);
    }
    EXPECT_EQ(companion().liveBlocks, 0);
    EXPECT_EQ(kolsFIRBlockInitAlloc_32f(nullptr, 0, 0), StatusNullPointer);
}

TEST(BlockFir, RefusesAnythingButItsOwnState) {
    const ExactBuffer<> junk(64);
    auto* const state = reinterpret_cast<FIRBlockState_32f*>(junk.data());
    float block[1] = {};
    // Null taps are reported before the state is judged, so the junk goes unmentioned here.
    EXPECT_EQ(kolsFIRBlockOne_32f(block, block, state, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsFIRBlockOne_32f(block, block, state, block), StatusWrongState);
    EXPECT_EQ(kolsFIRBlockFree_32f(state), StatusWrongState);
    EXPECT_EQ(kolsFIRBlockFree_32f(nullptr), StatusNullPointer);
}

TEST(BlockFir, RefusesAStateOfAnotherKind) {
    // An encoder of 58 values keeps the count 58 in its fifth word, where a filter keeps its tag.
    std::vector<VlcCodeEntry> codes;
    // Six bits offer 64 codes, enough for 58 values of equal length to have distinct ones.
    for (int value = 0; value < 58; ++value) codes.push_back({.value = value, .code = value, .length = 6});
    VlcEncodeState* encoder = nullptr;
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(codes.data(), 58, &encoder), StatusOk);
    auto* const state = reinterpret_cast<FIRBlockState_32f*>(encoder);
    float block[1] = {};
    EXPECT_EQ(kolsFIRBlockOne_32f(block, block, state, block), StatusWrongState);
    EXPECT_EQ(kolsFIRBlockFree_32f(state), StatusWrongState);
    kolsVLCEncodeFree_32s(encoder);
}

TEST(BlockFir, ItsStateIsRefusedByOtherKindsWithinItsBlock) {
    FIRBlockState_32f* state = nullptr;
    ASSERT_EQ(kolsFIRBlockInitAlloc_32f(&state, 3, 8), StatusOk);
    int size = 0;
    EXPECT_EQ(kolsFDPReset_32f(reinterpret_cast<FDPState_32f*>(state)), StatusWrongState);
    EXPECT_EQ(kolsMDCTFwdGetBufSize_32f(reinterpret_cast<MdctForwardState_32f*>(state), &size), StatusWrongState);
    EXPECT_EQ(kolsMDCTInvFree_32f(reinterpret_cast<MdctInverseState_32f*>(state)), StatusWrongState);
    // Freeing succeeds only if the filter still recognises its state after the three refused
    // calls.
    EXPECT_EQ(kolsFIRBlockFree_32f(state), StatusOk);
}

TEST(BlockFir, LeaksNothingWhenMemoryRunsOut) {
    const int allocations = expectCleanAllocationFailures([] {
        FIRBlockState_32f* state = nullptr;
        const Status status = kolsFIRBlockInitAlloc_32f(&state, 3, 8);
        // On success the state is freed within the run, so that nothing stays allocated.
        return status == StatusOk ? kolsFIRBlockFree_32f(state) : status;
    });
    // Creating one state takes two allocations; a change to that number has to be made here as
    // well.
    EXPECT_EQ(allocations, 2);
}

}  // namespace
}  // namespace kolac::test
