/*
 * kolAC: status values, element types and the version record.
 *
 * What holds for every function of the library, unless its own description says otherwise:
 *
 * - Arguments are checked in the order in which the description lists the statuses. The first failure is
 *   returned, and nothing has been written.
 * - Arrays need only the alignment of their elements. Source and destination must not overlap.
 * - The library keeps nothing between calls. Calls may run on any number of threads, as long as no call writes
 *   to a state, record or buffer that another call is using.
 * - Floating-point control bits are the same after a call as before it.
 *
 * A name ends in its element types, source first (8u, 8s, 16s, 32s, 32f; 32sc and 32fc are complex, 1u is a bit
 * stream), and in modifiers: _I in place, _Sfs scaled by 2^-scaleFactor with rounding and saturation, _Sf with a
 * scale factor, _D2 a two-dimensional array, _D2L a list of row pointers.
 *
 * A place in a bit stream is a pair of arguments: *ppBitStream is the current byte, and *pOffset (0..7) counts
 * its bits that are already consumed, from the most significant one down. A call moves both.
 */
#ifndef KOLAC_TYPES_H
#define KOLAC_TYPES_H

#include <stdint.h>

#if !defined(_WIN32)
#define KOLAC_API __attribute__((visibility("default")))
#elif defined(KOLAC_BUILD)
#define KOLAC_API __declspec(dllexport)
#else
#define KOLAC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** 0 is success, a positive value a warning after a complete result, a negative value an error. */
typedef int32_t Status;

/** The statuses that are not tied to one codec. The others stand in vlc.h, aac.h and mp3.h. */
enum {
    StatusOk = 0,
    StatusMisalignedData = 2,       /**< Warning: data off a 16-byte boundary. The result is the same. */
    StatusCodedDataOutOfRange = -2, /**< Coded data exceeds its declared bounds. */
    StatusBadArgument = -5,         /**< A mode, flag or index outside its allowed values. */
    StatusBadSize = -6,             /**< A length, count or size outside its range. */
    StatusNullPointer = -8,         /**< A required pointer, or a member of a list of pointers, is null. */
    StatusNoMemory = -9,            /**< An allocation failed. Whatever the call had allocated is released. */
    StatusBadFftOrder = -15,        /**< A transform order outside the supported range. */
    StatusBadFftFlag = -16,         /**< A normalisation flag other than 1, 2, 4 and 8. */
    StatusWrongState = -17,         /**< The state is of another kind, or was never built, or has been freed. */
    StatusBadFilterSize = -26,      /**< A block FIR order or block length out of range. */
    StatusBadShift = -32,           /**< A negative shift count. */
    StatusBadChannelCount = -53     /**< A channel count below 1. */
};

typedef struct Complex_32fc {
    float re;
    float im;
} Complex_32fc;

typedef struct Complex_32sc {
    int32_t re;
    int32_t im;
} Complex_32sc;

typedef struct LibVersionRecord {
    int32_t majorVersion;
    int32_t minorVersion;
    int32_t updateVersion;
    int32_t revision;
    char cpuCode[4]; /**< The code of the instruction set that the library is built for, padded with NULs. */
    const char* libraryName;
    const char* versionText; /**< "major.minor.update (rrevision)" */
    const char* buildDate;
} LibVersionRecord;

/** Returns the library's constant version record: always the same pointer, never null, not to be freed. */
KOLAC_API const LibVersionRecord* kolacGetLibVersion(void);

#ifdef __cplusplus
}
#endif

#endif
