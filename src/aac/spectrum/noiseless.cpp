// Noiseless decoding of an individual channel stream: sections, scale factors, pulses, TNS data and the lines.
#include <algorithm>

#include "aac/bands.h"
#include "aac/spectrum/huffman.h"
#include "aac/syntax/reader.h"
#include "aac/syntax/side_info.h"
#include "frame/checks.h"

namespace kolac::aac {
namespace {

// Turns the bits of one AAC channel stream into code books, scale factors, pulse and TNS side
// information and quantized spectral lines. The two entry points check their arguments, then run a
// low-complexity or an MP4 path over one bit reader. Both paths settle the window shape first,
// then read sections, then scale factors, since a band's code book decides how its scale factor is
// coded. Optional pulse and TNS data follow, and the lines come last. The steps share the caller's
// channel record and arrays through Outputs, and the first bad status ends decoding, leaving
// whatever was already written.
constexpr int NoiseBook = 13, ReservedBook = 12;

// Splits each group's bands into runs that share one code book. The section index runs on across
// groups while numSec counts per group, so a reader must walk both in the same order. With maxSfb
// 0 a group gets no sections and no bits are read for it.
Status DecodeSectionData_AAC(BitReader& r, int maxSfb, int winSequence, int numGroups, SectionData_AAC& sections,
                             uint8_t* sfbCb) {
    const int lengthBits = winSequence == EightShort ? 3 : 5;
    // The all-ones field means that the length goes on in the next field: 7 for short windows, 31
    // for long ones. A 40-band section in a long window is coded as 31 then 9.
    const int escape = (1 << lengthBits) - 1;
    int section = 0;
    for (int g = 0; g < numGroups; ++g) {
        uint8_t* const books = sfbCb + g * maxSfb;
        int band = 0, count = 0;
        // A section may have length zero, so the band position alone would not bound the loop. The
        // count limits a group to maxSfb sections, which also bounds the writes to sectCb and
        // sectEnd.
        while (band < maxSfb && count < maxSfb) {
            const int book = r.read(4);
            int length = 0, field = 0;
            // A run that ends exactly on an escape still needs a closing field of 0, hence the
            // comparison with <=. Once the length passes maxSfb the loop stops, so corrupt data
            // cannot extend it without limit, and the end position still fits in a byte: at most
            // 51 + 31 = 82.
            do {
                field = r.read(lengthBits);
                length += field;
            } while (field == escape && band + length <= maxSfb);
            // An overlong section is cut at the group's row here, so the fill cannot spill into
            // the next group. The error itself is reported after the loop.
            std::fill(books + band, books + std::min(band + length, maxSfb), static_cast<uint8_t>(book));
            band += length;
            sections.sectCb[section] = static_cast<uint8_t>(book);
            sections.sectEnd[section] = static_cast<uint8_t>(band);
            ++section;
            ++count;
        }
        // Sections must cover the group exactly. Scale-factor decoding relies on this to keep its
        // running band index equal to g * maxSfb + sfb.
        if (band != maxSfb) return StatusAacBadSectionLength;
        sections.numSec[g] = count;
    }
    return StatusOk;
}

// The three running values of scale-factor decoding, and the band value that each code book takes from them.
template <bool NoiseAllowed>
class ScaleFactorReader {
public:
    // Spectral gains start at the global gain, noise levels 90 below it, and intensity positions
    // at 0. A global gain of 120 therefore gives starting values of 120, 30 and 0.
    explicit ScaleFactorReader(int globalGain) : sf_(globalGain), noise_(globalGain - 90) {}

    // Each kind of band advances its own running value, so bands of another kind in between leave
    // it alone. From a gain of 120, a spectral difference of -2 gives 118, a band with book 0
    // reads no bits and yields 0, and a following difference of +3 gives 121. The object must live
    // through all groups of a channel, as the values carry over from one group to the next.
    Status next(BitReader& r, int book, int& value) {
        if (book == ReservedBook || (!NoiseAllowed && book == NoiseBook)) return StatusAacBadCodebook;
        if (book == NoiseBook) {
            // The first noise band of the channel carries a plain 9-bit value offset by 256
            // instead of a Huffman-coded difference. With a start of 30, a field of 250 gives 30 -
            // 6 = 24.
            if (firstNoise_) {
                noise_ += r.read(9) - 256;
                firstNoise_ = false;
            } else {
                noise_ += readScaleFactorDiff(r);
                if (!inRange(noise_, 0, 255)) return StatusAacBadScaleFactor;
            }
            value = noise_;
        } else if (book >= 14) {
            // Books 14 and 15 mark intensity stereo, and the value returned is a stereo position,
            // not a gain. It may be negative.
            value = position_ += readScaleFactorDiff(r);
        } else if (book != 0) {
            sf_ += readScaleFactorDiff(r);
            if (!inRange(sf_, 0, 255)) return StatusAacBadScaleFactor;
            value = sf_;
        } else {
            value = 0;
        }
        return StatusOk;
    }

private:
    int sf_, noise_, position_ = 0;
    bool firstNoise_ = true;
};

// Without NoiseAllowed, the low-complexity form: a noise band's code book is refused.
template <bool NoiseAllowed>
Status DecodeScaleFactors_AAC(BitReader& r, int16_t* scaleFactors, int globalGain, int numGroups,
                              const SectionData_AAC& sections) {
    ScaleFactorReader<NoiseAllowed> reader(globalGain);
    // Both indices run across group borders: section follows the order in which the sections were
    // stored, and band fills the array without gaps. A section of length zero makes the inner loop
    // run no times and so consumes no bits.
    int section = 0, band = 0;
    for (int g = 0; g < numGroups; ++g) {
        int sfb = 0;
        for (int s = 0; s < sections.numSec[g]; ++s, ++section) {
            for (; sfb < sections.sectEnd[section]; ++sfb, ++band) {
                int value = 0;
                if (const Status status = reader.next(r, sections.sectCb[section], value); status != StatusOk) {
                    return status;
                }
                scaleFactors[band] = static_cast<int16_t>(value);
            }
        }
    }
    return StatusOk;
}

// Pulse positions are kept as coded: the first offset counts from the start of band startSfb, each
// later one from the pulse before it.
struct Pulses {
    int count, startSfb;
    int offsets[4], amps[4];
};

Status DecodePulseData_AAC(BitReader& r, Pulses& p) {
    // Two bits store the count less one, so there are 1 to 4 pulses, which matches the array size.
    p.count = r.read(2) + 1;
    p.startSfb = r.read(6);
    if (p.startSfb > 51) return StatusAacBadPulseData;
    for (int i = 0; i < p.count; ++i) {
        p.offsets[i] = r.read(5);
        p.amps[i] = r.read(4);
    }
    return StatusOk;
}

Status ApplyPulses_AAC(int32_t* spectrum, const Pulses& p, const int16_t* swbOffset, int winLen) {
    int line = swbOffset[p.startSfb];
    for (int i = 0; i < p.count; ++i) {
        line += p.offsets[i];
        if (line >= winLen) return StatusAacBadPulseData;
        // The amplitude moves a line away from zero: with amplitude 3, a 5 becomes 8 and a -5
        // becomes -8. A zero line counts as negative and becomes -3.
        spectrum[line] += spectrum[line] > 0 ? p.amps[i] : -p.amps[i];
    }
    return StatusOk;
}

// The window shape that both paths hand on, whether it came from the channel's own ICS data or
// from the main header. The group lengths are borrowed, so the record they point into must outlive
// this one.
struct Window {
    int sequence, maxSfb, numGroups;
    const int32_t* groupLengths;
};

// Checks that keep the arrays in bounds whatever the caller's records hold.
Status checkWindow(const Window& w) {
    const bool isShort = w.sequence == EightShort;
    if (w.maxSfb > (isShort ? 15 : 51)) return StatusAacBadMaxSfb;
    // This has to precede the loop, which reads one length per group.
    if (!inRange(w.numGroups, 1, 8)) return StatusAacBadGroupCount;
    int sum = 0;
    for (int g = 0; g < w.numGroups; ++g) {
        if (!inRange(w.groupLengths[g], 1, 8)) return StatusAacBadGroupCount;
        sum += w.groupLengths[g];
    }
    // Group lengths must add up to the windows of the frame: 8 for short windows, 1 otherwise. A
    // long window therefore passes only with a single group of length 1, which holds the band
    // arrays to 51 entries, against 8 x 15 = 120 for short windows.
    return sum == (isShort ? 8 : 1) ? Status{StatusOk} : Status{StatusAacBadGroupCount};
}

// Holds references and pointers to the caller's storage, so a const Outputs still lets the steps
// write results.
struct Outputs {
    ChanInfo_AAC& info;
    int16_t* scaleFactors;
    int32_t* spectrum;
    uint8_t* sfbCb;
    int8_t* tnsCoef;
};

// Must run before the pulse check and the spectral decoding, which read numSwb and winLen back
// from the channel record. The sampling index has to be in range already, because it selects the
// band table.
void describeWindow(ChanInfo_AAC& info, const Window& w) {
    const bool isShort = w.sequence == EightShort;
    info.winLen = isShort ? 128 : 1024;
    info.numWindows = isShort ? 8 : 1;
    info.numSwb = bandTable(info.winLen, info.samplingFrequencyIndex).count;
}

// Sections and scale factors.
template <bool NoiseAllowed>
Status readBands(BitReader& r, const Window& w, const Outputs& out) {
    if (const Status status = checkWindow(w); status != StatusOk) return status;
    SectionData_AAC& sections = out.info.sectionData;
    // Fills the section record that the scale factors are read by. The global gain must already be
    // in the channel record.
    if (const Status status = DecodeSectionData_AAC(r, w.maxSfb, w.sequence, w.numGroups, sections, out.sfbCb);
        status != StatusOk) {
        return status;
    }
    return DecodeScaleFactors_AAC<NoiseAllowed>(r, out.scaleFactors, out.info.globalGain, w.numGroups, sections);
}

// Pulse data, TNS data and the gain-control flag.
Status readExtras(BitReader& r, const Window& w, const Outputs& out, Pulses& pulses) {
    ChanInfo_AAC& info = out.info;
    info.pulseDataPresent = r.read(1);
    if (info.pulseDataPresent != 0) {
        // Pulses are refused for short windows, which lets the later pulse step use the 1024-line
        // band table without asking.
        if (w.sequence == EightShort) return StatusAacBadPulseData;
        if (const Status status = DecodePulseData_AAC(r, pulses); status != StatusOk) return status;
        // Tighter than the fixed limit of 51: the start band must exist at this sampling rate,
        // since it indexes the band offsets when the pulses are applied.
        if (pulses.startSfb >= info.numSwb) return StatusAacBadPulseData;
    }
    info.tnsDataPresent = r.read(1);
    // Clears the counts of all eight windows even when no TNS data follows, so counts from an
    // earlier frame cannot be taken for filters of this one.
    std::fill_n(info.tnsNumFilt, 8, 0);
    if (info.tnsDataPresent != 0) {
        const TnsArrays tns{info.tnsNumFilt, info.tnsCoefRes,   info.tnsLength,
                            info.tnsOrder,   info.tnsDirection, out.tnsCoef};
        if (const Status status = DecodeTnsData_AAC(r, w.sequence, tns); status != StatusOk) return status;
    }
    info.gainControlDataPresent = r.read(1);
    // Gain-control data is not parsed. A set flag ends decoding with its own status before any
    // line is read.
    return info.gainControlDataPresent != 0 ? Status{StatusAacGainControlPresent} : Status{StatusOk};
}

// A null pulses pointer means that there are none to apply. The sections must be complete, as they
// tell the Huffman decoder which book covers which bands.
Status readLines(BitReader& r, const Window& w, const Outputs& out, const Pulses* pulses) {
    const ChanInfo_AAC& info = out.info;
    const SectionData_AAC& sections = info.sectionData;
    if (const Status status =
            DecodeSpectralData_AAC(r, out.spectrum, w.numGroups, w.groupLengths, sections.numSec, sections.sectCb,
                                   sections.sectEnd, info.samplingFrequencyIndex, info.winLen);
        status != StatusOk) {
        return status;
    }
    if (pulses == nullptr) return StatusOk;
    return ApplyPulses_AAC(out.spectrum, *pulses, bandTable(1024, info.samplingFrequencyIndex).offsets, 1024);
}

Window windowOf(const IcsInfo_AAC& ics) {
    return {ics.windowSequence, ics.maxSfb, ics.numWindowGroups, ics.windowGroupLength};
}

// With a common window the ICS record is not read here but must already hold the shared values.
// The predictor check at the entry point and the refusal of noise books keep this path to the
// low-complexity form.
Status decodeLowComplexity(BitReader& r, int commonWin, const Outputs& out) {
    ChanInfo_AAC& info = out.info;
    IcsInfo_AAC& ics = *info.pIcsInfo;
    info.globalGain = r.read(8);
    if (commonWin == 0) {
        if (const Status status = DecodeIcsInfo_AAC(r, ics, 0); status != StatusOk) return status;
    }
    const Window w = windowOf(ics);
    describeWindow(info, w);
    // Rejects a band count above what the table has for this sampling rate and window length,
    // before any section is read.
    if (info.numSwb < w.maxSfb) return StatusAacBadMaxSfb;
    if (const Status status = readBands<false>(r, w, out); status != StatusOk) return status;
    Pulses pulses{};
    if (const Status status = readExtras(r, w, out, pulses); status != StatusOk) return status;
    return readLines(r, w, out, info.pulseDataPresent != 0 ? &pulses : nullptr);
}

struct Mp4Syntax {
    MainHeader_AAC& header;
    int winSequence, maxSfb, commonWin, scaleFlag, objectType;
};

// With scaleFlag 0 the window comes from the ICS record, read here unless the window is common.
// With scaleFlag 1 it comes from the arguments and the main header's grouping, and the ICS record
// is not touched, so it may be null.
Status decodeMp4(BitReader& r, const Mp4Syntax& syntax, const Outputs& out) {
    ChanInfo_AAC& info = out.info;
    info.globalGain = r.read(8);
    if (syntax.scaleFlag == 0 && syntax.commonWin == 0) {
        if (const Status status =
                DecodeIcsInfo_MP4_AAC(r, syntax.header, *info.pIcsInfo, info.predSfbMax, syntax.objectType, 0);
            status != StatusOk) {
            return status;
        }
    }
    const MainHeader_AAC& h = syntax.header;
    const Window w = syntax.scaleFlag == 0
                         ? windowOf(*info.pIcsInfo)
                         : Window{syntax.winSequence, syntax.maxSfb, h.numWindowGroups, h.windowGroupLength};
    describeWindow(info, w);
    if (const Status status = readBands<true>(r, w, out); status != StatusOk) return status;
    // In this form no pulse, TNS or gain-control bits lie between the scale factors and the lines.
    // The matching fields of the channel record keep their old values.
    if (syntax.scaleFlag == 1) return readLines(r, w, out, nullptr);
    Pulses pulses{};
    if (const Status status = readExtras(r, w, out, pulses); status != StatusOk) return status;
    return readLines(r, w, out, info.pulseDataPresent != 0 ? &pulses : nullptr);
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

// Null checks come first because the later ones read through these pointers. The ICS record is
// needed even with a common window, since the window shape is taken from it.
Status kolsNoiselessDecoder_LC_AAC(uint8_t** ppBitStream, int* pOffset, int commonWin, ChanInfo_AAC* pChanInfo,
                                   int16_t* pScaleFactor, int32_t* pSpectrum, uint8_t* pSfbCb, int8_t* pTnsCoef) {
    if (anyNull(ppBitStream, pOffset, pChanInfo, pScaleFactor, pSpectrum, pSfbCb, pTnsCoef) ||
        *ppBitStream == nullptr || pChanInfo->pIcsInfo == nullptr) {
        return StatusNullPointer;
    }
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    // The cast to unsigned turns negative values into large ones, so one comparison covers both
    // ends of the range.
    if (static_cast<unsigned>(commonWin) > 1) return StatusAacBadCommonWindow;
    if (static_cast<unsigned>(pChanInfo->samplingFrequencyIndex) > 11) return StatusAacBadSamplingIndex;
    if (pChanInfo->predSfbMax != 0) return StatusAacBadPrediction;
    Cursor r(position);
    return decodeLowComplexity(r, commonWin, {*pChanInfo, pScaleFactor, pSpectrum, pSfbCb, pTnsCoef});
}

Status kolsNoiselessDecode_AAC(uint8_t** ppBitStream, int* pOffset, MainHeader_AAC* pHdr, int16_t* pScaleFactor,
                               int32_t* pSpectrum, uint8_t* pSfbCb, int8_t* pTnsCoef, ChanInfo_AAC* pChanInfo,
                               int winSequence, int maxSfb, int commonWin, int scaleFlag, int audioObjectType) {
    if (anyNull(ppBitStream, pOffset, pChanInfo, pScaleFactor, pSpectrum, pSfbCb, pTnsCoef) ||
        *ppBitStream == nullptr || pHdr == nullptr) {
        return StatusNullPointer;
    }
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    if (static_cast<unsigned>(commonWin) > 1) return StatusAacBadCommonWindow;
    if (static_cast<unsigned>(winSequence) > 3) return StatusAacBadWindowSequence;
    if (static_cast<unsigned>(scaleFlag) > 1) return StatusAacBadScaleFlag;
    if (static_cast<unsigned>(audioObjectType) > 16) return StatusAacBadObjectType;
    if (static_cast<unsigned>(maxSfb) > 51) return StatusAacBadMaxSfb;
    if (static_cast<unsigned>(pChanInfo->samplingFrequencyIndex) > 11) return StatusAacBadSamplingIndex;
    // Checked only once scaleFlag is known to be 0 or 1, because only the 0 form uses the ICS
    // record.
    if (scaleFlag == 0 && pChanInfo->pIcsInfo == nullptr) return StatusNullPointer;
    Cursor r(position);
    return decodeMp4(r, {*pHdr, winSequence, maxSfb, commonWin, scaleFlag, audioObjectType},
                     {*pChanInfo, pScaleFactor, pSpectrum, pSfbCb, pTnsCoef});
}
