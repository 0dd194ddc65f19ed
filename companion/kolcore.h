/* kolcore: the memory and processor services that kolAC stands on. */
#ifndef KOLCORE_H
#define KOLCORE_H

#include <stdint.h>

#if !defined(_WIN32)
#define KOLCORE_API __attribute__((visibility("default")))
#elif defined(KOLCORE_BUILD)
#define KOLCORE_API __declspec(dllexport)
#else
#define KOLCORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Bits of the mask that kolGetEnabledCpuFeatures returns. */
enum {
    KolCpuSse = 0x02,
    KolCpuSse2 = 0x04,
    KolCpuSse3 = 0x08,
    KolCpuSsse3 = 0x10,
    KolCpuSse41 = 0x20,
    KolCpuSse42 = 0x40,
    KolCpuAvx = 0x80
};

/** Returns nBytes bytes at a multiple of 64, or null when nBytes is below 1 or no memory is left. */
KOLCORE_API void* kolMalloc(int nBytes);

/** Releases a block of kolMalloc. A null pointer is ignored. */
KOLCORE_API void kolFree(void* block);

/** Stores the size in bytes of the processor's largest cache and returns 0; returns -1 when it is not known. */
KOLCORE_API int kolGetMaxCacheSizeB(int* pSize);

/** Returns the KolCpu bits of the instruction sets that the processor and the operating system support. */
KOLCORE_API uint64_t kolGetEnabledCpuFeatures(void);

#ifdef __cplusplus
}
#endif

#endif
