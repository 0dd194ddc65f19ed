/*
 * Keeps one constant version record in static storage and hands out its address, so callers never
 * free it.
 */
#include "kolac/types.h"

namespace {

constexpr LibVersionRecord Version = {
    .majorVersion = 7,
    .minorVersion = 1,
    .updateVersion = 0,
    .revision = 36264,
    .cpuCode = "z6",
    .libraryName = "kolAC AVX (z6)",
    .versionText = "7.1.0 (r36264)",
    .buildDate = "Jul 23 2012",
};

}  // namespace

const LibVersionRecord* kolacGetLibVersion() { return &Version; }
