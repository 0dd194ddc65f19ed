// The records' layouts as the syntax fixes them, in 32-bit words. Records that hold a pointer have this layout on
// the 32-bit target only; elsewhere the pointer takes two words.
#include <cstddef>
#include <cstdint>

#include "kolac/aac.h"

namespace kolac::aac {
namespace {

constexpr size_t Word = 4;

static_assert(sizeof(ADTSFrameHeader_AAC) == 16 * Word);
static_assert(offsetof(PrgCfgElt_AAC, commentFieldData) == 157 * Word && sizeof(PrgCfgElt_AAC) == 157 * Word + 256);
static_assert(sizeof(MsUsed_AAC) == 8 * 60);
static_assert(sizeof(TnsSideInfo_AAC) == 64 * Word && offsetof(TnsSideInfo_AAC, coef) == 49 * Word);
static_assert(sizeof(LtpSideInfo_AAC) == 88 * Word);
static_assert(offsetof(LtpSideInfo_AAC, longUsed) == 3 * Word && offsetof(LtpSideInfo_AAC, shortUsed) == 64 * Word);
static_assert(offsetof(LtpSideInfo_AAC, shortLag) == 80 * Word);
static_assert(sizeof(SectionData_AAC) == 68 * Word);

#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(ChanInfo_AAC, pIcsInfo) == 12 * Word && offsetof(ChanInfo_AAC, sectionData) == 14 * Word);
static_assert(offsetof(ChanInfo_AAC, tnsNumFilt) == 82 * Word && sizeof(ChanInfo_AAC) == 122 * Word);
static_assert(offsetof(MainHeader_AAC, pMsUsed) == 14 * Word && offsetof(MainHeader_AAC, tns) == 15 * Word);
static_assert(offsetof(ExtensionHeader_AAC, pMsUsed) == 2 * Word && offsetof(ExtensionHeader_AAC, tns) == 3 * Word);
#endif

}  // namespace
}  // namespace kolac::aac
