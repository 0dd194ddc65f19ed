// Calls through the shipped library, as an application does, rather than through the objects linked into the tests.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>

#include "kolac/kolac.h"

namespace kolac::test {
namespace {

// Owns one loaded library from construction to destruction. Pointers obtained from it are valid
// only while the object lives, so each test keeps it in a local variable for its whole body.
class SharedLibrary {
public:
#ifdef _WIN32
    explicit SharedLibrary(const char* file) : handle_(LoadLibraryA(file)) {}
    ~SharedLibrary() {
        if (handle_ != nullptr) FreeLibrary(handle_);
    }
    void* address(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(handle_, name)); }
#else
    // RTLD_NOW resolves every function at once, so a missing dependency shows as a failed load and
    // not in a later call. RTLD_LOCAL keeps the library's names out of the global scope.
    explicit SharedLibrary(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
    ~SharedLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    void* address(const char* name) const { return dlsym(handle_, name); }
#endif
    // A copy would release the same handle a second time.
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Must be checked before any lookup: on Linux dlsym takes a null handle as the default search
    // scope, where a name could be found outside the library under test.
    bool loaded() const { return handle_ != nullptr; }

    // Function is a function type such as decltype(kolacGetLibVersion), so the signature comes
    // from the header. The lookup itself checks only the name.
    template <class Function>
    Function* function(const char* name) const {
        return reinterpret_cast<Function*>(address(name));
    }

private:
#ifdef _WIN32
    HMODULE handle_;
#else
    void* handle_;
#endif
};

TEST(SharedLibrary, ExportsItsFunctionsUnderTheirPlainNames) {
    const SharedLibrary library(KOLAC_SHARED_LIBRARY);
    ASSERT_TRUE(library.loaded()) << KOLAC_SHARED_LIBRARY;

    const auto getVersion = library.function<decltype(kolacGetLibVersion)>("kolacGetLibVersion");
    ASSERT_NE(getVersion, nullptr);
    EXPECT_STREQ(getVersion()->versionText, "7.1.0 (r36264)");

    const auto join = library.function<decltype(kolsJoin_32f16s_D2L)>("kolsJoin_32f16s_D2L");
    ASSERT_NE(join, nullptr);
    // The values test rounding and saturation: 0.5 becomes 0, -1.5 and -2.5 both become -2 (halves
    // go to the even neighbour), and 40000 is held at 32767. The output alternates left and right.
    const float left[] = {0.5f, 40000}, right[] = {-1.5f, -2.5f};
    const float* channels[] = {left, right};
    int16_t frames[4];
    ASSERT_EQ(join(channels, 2, 2, frames), StatusOk);
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[1], -2);
    EXPECT_EQ(frames[2], 32767);
    EXPECT_EQ(frames[3], -2);

    // The library's own helpers stay inside it.
    EXPECT_EQ(library.address("ZeroFill_8u"), nullptr);
    EXPECT_EQ(library.address("LibraryAttachHook"), nullptr);
}

TEST(SharedLibrary, ServesEachPairOfEquivalentNamesByOneFunction) {
    const SharedLibrary library(KOLAC_SHARED_LIBRARY);
    ASSERT_TRUE(library.loaded()) << KOLAC_SHARED_LIBRARY;
    const struct {
        const char *name, *secondName;
    } pairs[] = {
        {"kolsMDCTFwdGetSize_32f", "kolsMDCTInvGetSize_32f"},
        {"kolsAnalysisFilterGetSize_PQMF_MP3_32f", "kolsSynthesisFilterGetSize_PQMF_MP3_32f"},
        {"kolsAnalysisFilterGetSize_SBRHQ_32s32sc", "kolsAnalysisFilterGetSize_SBRLP_32s"},
        {"kolsSynthesisFilterGetSize_SBRHQ_32sc32s", "kolsSynthesisFilterGetSize_SBRLP_32s"},
        {"kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s", "kolsSynthesisDownFilterGetSize_SBRLP_32s"},
        {"kolsAnalysisFilterGetSize_SBR_RToC_32f32fc", "kolsAnalysisFilterGetSize_SBR_RToC_32f"},
        {"kolsSynthesisFilterGetSize_SBR_CToR_32fc32f", "kolsSynthesisFilterGetSize_SBR_CToR_32f"},
        {"kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f", "kolsSynthesisDownFilterGetSize_SBR_CToR_32f"},
        {"kolsVLCDecodeFree_32s", "kolsVLCDecodeUTupleFree_32s"},
    };
    for (const auto& [name, secondName] : pairs) {
        // Without this assertion two missing names would both give null and pass as equal.
        ASSERT_NE(library.address(name), nullptr) << name;
        EXPECT_EQ(library.address(secondName), library.address(name)) << secondName << " and " << name;
    }
}

#ifdef _WIN32
TEST(SharedLibrary, CarriesItsVersionResource) {
    char file[MAX_PATH];
    const SharedLibrary library(KOLAC_SHARED_LIBRARY);
    ASSERT_TRUE(library.loaded());
    // GetModuleHandleA finds the module already loaded by `library`, which must stay alive here.
    // The full path it leads to is what the version functions read.
    ASSERT_GT(GetModuleFileNameA(GetModuleHandleA(KOLAC_SHARED_LIBRARY), file, MAX_PATH), 0u);
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &unused);
    // A size of 0 means that the file carries no version resource.
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(file, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half holds two 16-bit numbers, the higher first: 7 and 1 here.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00070001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x0000040Du);  // 0.1037
    EXPECT_EQ(fixed->dwProductVersionLS, 0x0000040Du);

    // The path names the string table for U.S. English (0409) in Unicode (04B0, code page 1200).
    // The result points into `block`; a missing entry gives an empty string, so the comparison
    // fails without reading a null pointer.
    const auto text = [&](const char* name) {
        char* value = nullptr;
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ? value : "";
    };
    EXPECT_STREQ(text("FileVersion"), "7,1,0,1037");
    EXPECT_STREQ(text("ProductVersion"), "7.1.0 (r36264)");
    EXPECT_STREQ(text("InternalName"), "kolacz6-7.1.dll");
    EXPECT_STREQ(text("OriginalFilename"), "kolacz6-7.1.dll");
    EXPECT_STREQ(text("FileDescription"), "kolacz6-7.1.dll is an kolAC dynamic library");
}
#endif

}  // namespace
}  // namespace kolac::test
