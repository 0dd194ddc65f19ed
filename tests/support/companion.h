// The tests bring a companion library of their own, which counts, and fails on demand.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "kolac/types.h"

namespace kolac::test {

struct Companion {
    int requests = 0;
    int lastRequestBytes = 0;
    int liveBlocks = 0;
    int failingRequest = -1;  // counted from 0
    int cacheBytes = 0;       // 0 makes the query fail
    int cacheQueries = 0;
    int featureQueries = 0;
};

/// The calling thread's own.
Companion& companion();

/// Runs `operation` with each of its allocations failing in turn, and expects StatusNoMemory and no leak. The last
/// run fails none and must succeed; the operation releases what it built. Returns the number of allocations.
template <class Operation>
int expectCleanAllocationFailures(Operation operation) {
    for (int failing = 0;; ++failing) {
        companion() = {.failingRequest = failing};
        const Status status = operation();
        const Companion after = std::exchange(companion(), {});
        const bool failed = after.requests > failing;
        EXPECT_EQ(status, failed ? StatusNoMemory : StatusOk) << "with allocation " << failing << " failing";
        EXPECT_EQ(after.liveBlocks, 0) << "with allocation " << failing << " failing";
        if (!failed) return after.requests;
    }
}

}  // namespace kolac::test
