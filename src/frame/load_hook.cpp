#include "frame/load_hook.h"

#include "kolcore.h"

namespace kolac {
namespace {

constexpr uint32_t ProcessAttach = 1;
constexpr uint64_t ExpectedFeatures = KolCpuSsse3 | KolCpuSse41;

// The library's only writable datum. It is there for a debugger: no operation reads it.
volatile bool hasExpectedFeatures = false;

}  // namespace

int LibraryAttachHook(uint32_t reason) {
    if (reason == ProcessAttach) {
        hasExpectedFeatures = (kolGetEnabledCpuFeatures() & ExpectedFeatures) == ExpectedFeatures;
    }
    return 1;
}

}  // namespace kolac
