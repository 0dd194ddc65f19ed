/*
 * Decodes AAC to 16-bit PCM and hands it to a FrameSink. decodeAac picks the ADIF or ADTS reader,
 * which copies stream bytes into a padded buffer and calls Decoder::decodeBlock for the raw blocks
 * in it. The decoder parses the elements into two Channel objects, undoing quantization, stereo
 * and noise on the way, and synthesizes PCM once the whole block is read. Overlap, predictors, LTP
 * history and the noise seed carry over, so blocks must reach one decoder in stream order. A
 * failed step throws Damage, after which ADTS goes on with the next frame and ADIF stops.
 */
#include "aac_decode/aac_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aac_decode/band_tables.h"
#include "kolac/aac.h"

namespace examples {
namespace {

// Indexed by the stream's 4-bit sampling frequency index. Both readers refuse an index above 11
// before they make a Decoder.
constexpr int SampleRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// Object types. The ADTS and ADIF headers store one less, hence the + 1 where they are read.
constexpr int Main = 1, LowComplexity = 2, Ltp = 4;
// The window sequence of eight short windows; 1 and 3 are the start and stop windows around it.
constexpr int EightShort = 2;
// Code book numbers that mark a band as noise or intensity stereo instead of naming a book for
// coded lines.
constexpr int NoiseBook = 13, OutOfPhase = 14, InPhase = 15;

// The elements of a raw data block.
enum ElementId {
    Single = 0,
    Pair = 1,
    Coupling = 2,
    LowFrequency = 3,
    DataStream = 4,
    ProgramConfig = 5,
    Fill = 6,
    EndOfBlock = 7
};

// Thrown for anything that makes a block undecodable, and turned into a call of onDamage by the
// container readers.
struct Damage {
    std::string reason;
};

// Only negative statuses are errors; a positive one passes like zero.
void check(Status status, const char* what) {
    if (status < 0) throw Damage{std::string(what) + " failed with status " + std::to_string(status)};
}

// The bytes of a frame followed by the padding that the library's readers may run into.
class PaddedBytes {
public:
    void assign(std::span<const uint8_t> bytes) {
        // Clears the whole buffer, so the padding is zero even after a longer frame. The storage
        // may move, so a Position into the old contents must be set again.
        bytes_.assign(bytes.size() + KOLAC_AAC_PADDING, 0);
        std::ranges::copy(bytes, bytes_.begin());
        size_ = bytes.size();
    }
    uint8_t* data() { return bytes_.data(); }
    // Without the padding: this is the limit against which a block's end is checked.
    size_t size() const { return size_; }

private:
    std::vector<uint8_t> bytes_;
    size_t size_ = 0;
};

// A place in the frame, as the library's parsers take it, and the few fields that the caller reads itself.
struct Position {
    uint8_t* byte;
    int offset = 0;

    // Takes 1 to 25 bits, since up to 7 of the 32 loaded bits may already be used. It loads four
    // bytes however few bits are asked for, which the padding allows at the end of a frame.
    // Reading 3 bits at offset 6 leaves offset 9, that is, the next byte at offset 1.
    int read(int nBits) {
        const uint32_t word = static_cast<uint32_t>(byte[0]) << 24 | byte[1] << 16 | byte[2] << 8 | byte[3];
        const int value = static_cast<int>((word << offset) >> (32 - nBits));
        offset += nBits;
        byte += offset / 8;
        offset %= 8;
        return value;
    }
    void alignToByte() {
        if (offset != 0) {
            ++byte;
            offset = 0;
        }
    }
    size_t bitsFrom(const uint8_t* start) const { return static_cast<size_t>(byte - start) * 8 + offset; }
};

// Owns the library's predictor state. Copying is off because two owners would free it twice.
struct Predictor {
    FDPState_32f* state = nullptr;
    Predictor() { check(kolsFDPInitAlloc_32f(&state, 1024), "creating a predictor"); }
    Predictor(const Predictor&) = delete;
    Predictor& operator=(const Predictor&) = delete;
    ~Predictor() { kolsFDPFree_32f(state); }
};

// What a channel keeps from frame to frame, and what one frame gives it.
struct Channel {
    // Handed to the inverse MDCT with each frame to join it to the one before; zeros stand for
    // silence before the first.
    std::array<int32_t, 1024> overlap{};
    // The window shape of the frame before, which the transforms need for the first half of the
    // window.
    int previousShape = 0;
    std::vector<int32_t> ltpBuffer = std::vector<int32_t>(3072, 0);
    // Made by predict on first need, so it stays null outside the Main profile.
    std::unique_ptr<Predictor> predictor;

    IcsInfo_AAC ics{};
    ChanInfo_AAC info{};
    // Indexed by group * maxSfb + sfb as decoded, and by window * maxSfb + sfb after
    // toWindowOrder. Eight short windows of at most 15 bands need 120 entries.
    std::array<int16_t, 128> scaleFactors{};
    std::array<uint8_t, 128> books{};
    std::array<int8_t, 60> tnsCoef{};
    alignas(16) std::array<int32_t, 1024> spectrum{};
    // Points into the decoder's headers_. It is set after the channel is read and before
    // predictionFlags or synthesize use it.
    LtpSideInfo_AAC* ltp = nullptr;
    std::array<int, 64> noisePredictionFlags{};
};

// The group lengths to pass once toWindowOrder has made each window its own group.
const int OneWindowEach[8] = {1, 1, 1, 1, 1, 1, 1, 1};

class Decoder {
public:
    // Keeps a reference to the caller's tally, which must outlive the decoder, and records the
    // object type there; decodeAdtsFrame compares against it later.
    Decoder(int objectType, int sfIndex, AacToolUse& use) : objectType_(objectType), sfIndex_(sfIndex), use_(use) {
        use_.objectType = objectType;
        // One offset more than there are bands, because the last marks the end of the last band.
        for (int i = 0; i <= aac::BandCountLong[sfIndex]; ++i) longOffsets_[i] = aac::BandOffsetsLong[sfIndex][i];
        std::memset(headers_, 0, sizeof headers_);
        // Both headers share one set of M/S flags.
        for (MainHeader_AAC& h : headers_) h.pMsUsed = &ms_;
    }

    int sampleRate() const { return SampleRates[sfIndex_]; }

    /// Decodes one raw_data_block that begins at `p` and must end by `endBit`; returns the channel count.
    int decodeBlock(Position& p, const uint8_t* start, size_t endBit, std::vector<int16_t>& pcm) {
        int channels = 0;
        for (int elements = 0;; ++elements) {
            // Tests that the 3-bit identifier still fits before reading it. The limit on elements
            // bounds the loop independently of their size.
            if (p.bitsFrom(start) + 3 > endBit || elements > 64) throw Damage{"the block runs past its frame"};
            const int id = p.read(3);
            if (id == EndOfBlock) break;
            switch (id) {
                case Single:
                case LowFrequency:
                    // The 4-bit instance tag is read to get past it; channels are told apart by
                    // their order alone.
                    p.read(4);
                    // Tested before decoding, as channels_ has two entries. For a pair the same
                    // test means that no channel came before it, so decodePair can use entries 0
                    // and 1.
                    if (channels + 1 > 2) throw Damage{"more than two channels"};
                    decodeSingle(p, channels_[channels]);
                    channels += 1;
                    break;
                case Pair:
                    p.read(4);
                    if (channels + 2 > 2) throw Damage{"more than two channels"};
                    decodePair(p);
                    channels += 2;
                    break;
                case DataStream: {
                    int tag = 0, count = 0;
                    check(kolsDecodeDatStrElt_AAC(&p.byte, &p.offset, &tag, &count, scratchBytes_.data()),
                          "a data stream element");
                    break;
                }
                case ProgramConfig: {
                    PrgCfgElt_AAC pce;
                    check(kolsDecodePrgCfgElt_AAC(&p.byte, &p.offset, &pce), "a program config element");
                    break;
                }
                case Fill: {
                    int count = 0;
                    check(kolsDecodeFillElt_AAC(&p.byte, &p.offset, &count, scratchBytes_.data()), "a fill element");
                    break;
                }
                default: throw Damage{"coupling channels are not supported"};
            }
            // The library may have read on into the zero padding without an error, so the end is
            // tested after each element too.
            if (p.bitsFrom(start) > endBit) throw Damage{"an element runs past its frame"};
        }
        // The next raw block starts at a whole byte.
        p.alignToByte();
        if (channels == 0) return 0;
        pcm.resize(1024 * static_cast<size_t>(channels));
        // Synthesis waits for the end of the block, so a damaged element leaves the overlap and
        // LTP history as they were. Each channel writes its own places in the interleaved output:
        // left 0, 2, 4, right 1, 3, 5.
        for (int c = 0; c < channels; ++c) synthesize(channels_[c], pcm.data() + c, channels);
        ++use_.frames;
        return channels;
    }

private:
    // The number of bands that Main prediction covers; 0 turns it off for the other object types.
    int predictorLimit() const { return objectType_ == Main ? aac::PredictorBandLimit[sfIndex_] : 0; }

    // Fills the channel's spectrum, books and scale factors from the stream. With commonWin 1 the
    // window layout was read with the pair, so ch.ics must be filled in before the call.
    void readChannel(Position& p, Channel& ch, MainHeader_AAC& header, int commonWin) {
        ch.info.samplingFrequencyIndex = sfIndex_;
        ch.info.predSfbMax = predictorLimit();
        ch.info.pIcsInfo = &ch.ics;
        // Ordinary streams contain noise bands, which only the MPEG-4 form decodes.
        check(kolsNoiselessDecode_AAC(&p.byte, &p.offset, &header, ch.scaleFactors.data(), ch.spectrum.data(),
                                      ch.books.data(), ch.tnsCoef.data(), &ch.info, 0, 0, commonWin, 0, objectType_),
              "noiseless decoding");
        const IcsInfo_AAC& ics = ch.ics;
        // Works on the grouped layout and its group lengths, so it must come before toWindowOrder.
        check(kolsQuantInv_AAC_32s_I(ch.spectrum.data(), ch.scaleFactors.data(), ics.numWindowGroups,
                                     ics.windowGroupLength, ics.maxSfb, ch.books.data(), sfIndex_, ch.info.winLen),
              "inverse quantization");
        if (ics.windowSequence == EightShort) toWindowOrder(ch);
        // Counts bands per window for short frames, which relies on the arrays having been spread
        // already.
        count(ch);
    }

    // Short frames go into window order at once; from then on each window is a group of its own, so the per-band
    // arrays are spread over the windows too.
    void toWindowOrder(Channel& ch) {
        const IcsInfo_AAC& ics = ch.ics;
        alignas(16) std::array<int32_t, 1024> windows;
        check(kolsDeinterleaveSpectrum_AAC_32s(ch.spectrum.data(), windows.data(), ics.numWindowGroups,
                                               ics.windowGroupLength, ics.maxSfb, sfIndex_, 128),
              "de-interleaving");
        ch.spectrum = windows;
        const int maxSfb = ics.maxSfb;
        // Backwards, because the arrays are spread in place and a window's group number is never
        // above its own. With groups of 3 and 5 windows, going forwards would overwrite entry 1
        // with group 0 before windows 3 to 7 had read group 1 from it.
        for (int w = 7; w >= 0; --w) {
            const int g = groupOfWindow(ics, w);
            for (int sfb = 0; sfb < maxSfb; ++sfb) {
                ch.books[w * maxSfb + sfb] = ch.books[g * maxSfb + sfb];
                ch.scaleFactors[w * maxSfb + sfb] = ch.scaleFactors[g * maxSfb + sfb];
            }
        }
    }

    // Adds up group lengths until they pass the window. For lengths 3 and 5, window 4 is past 3
    // but below 8, so it is in group 1. The lengths must sum to more than window for the loop to
    // end.
    static int groupOfWindow(const IcsInfo_AAC& ics, int window) {
        int g = 0;
        for (int first = ics.windowGroupLength[0]; window >= first; first += ics.windowGroupLength[++g]) {
        }
        return g;
    }

    // The count after toWindowOrder, not the stream's numWindowGroups.
    static int groupCount(const IcsInfo_AAC& ics) { return ics.windowSequence == EightShort ? 8 : 1; }
    int winLen(const IcsInfo_AAC& ics) const { return ics.windowSequence == EightShort ? 128 : 1024; }

    void count(const Channel& ch) {
        const IcsInfo_AAC& ics = ch.ics;
        use_.shortFrames += ics.windowSequence == EightShort;
        use_.startFrames += ics.windowSequence == 1;
        use_.stopFrames += ics.windowSequence == 3;
        use_.pulseFrames += ch.info.pulseDataPresent;
        if (ch.info.tnsDataPresent != 0) {
            for (int w = 0; w < ch.info.numWindows; ++w) use_.tnsFilters += ch.info.tnsNumFilt[w];
        }
        for (int i = 0; i < groupCount(ics) * ics.maxSfb; ++i) {
            use_.noiseBands += ch.books[i] == NoiseBook;
            use_.intensityBands += ch.books[i] == OutOfPhase || ch.books[i] == InPhase;
        }
    }

    void decodeSingle(Position& p, Channel& ch) {
        readChannel(p, ch, headers_[0], 0);
        // Must precede the noise step, whose flags come from here in the LTP profile.
        ch.ltp = &headers_[0].ltp[0];
        predict(ch);
        const IcsInfo_AAC& ics = ch.ics;
        check(kolsDecodePNS_AAC_32s(ch.spectrum.data(), predictionFlags(ch), ch.books.data(), ch.scaleFactors.data(),
                                    ics.maxSfb, groupCount(ics), OneWindowEach, sfIndex_, winLen(ics), &seed_),
              "noise substitution");
    }

    // Decodes two channels with or without a common window. Without one they share no stereo tools
    // and are treated like two single channels; with one, the order is M/S, prediction, noise,
    // intensity.
    void decodePair(Position& p) {
        Channel& left = channels_[0];
        Channel& right = channels_[1];
        ChanPairElt_AAC cpe;
        // In these profiles the shared window information can carry prediction data, so this
        // parser also takes the object type and the predictor limit.
        if (objectType_ == Main || objectType_ == Ltp) {
            check(kolsDecodeChanPairElt_MP4_AAC(&p.byte, &p.offset, &left.ics, &cpe, &headers_[0], predictorLimit(),
                                                objectType_),
                  "a channel pair element");
        } else {
            check(kolsDecodeChanPairElt_AAC(&p.byte, &p.offset, &left.ics, &cpe, 0), "a channel pair element");
        }
        if (cpe.commonWindow == 0) {
            readChannel(p, left, headers_[0], 0);
            readChannel(p, right, headers_[1], 0);
            left.ltp = &headers_[0].ltp[0];
            right.ltp = &headers_[1].ltp[0];
            for (Channel* ch : {&left, &right}) {
                predict(*ch);
                check(kolsDecodePNS_AAC_32s(ch->spectrum.data(), predictionFlags(*ch), ch->books.data(),
                                            ch->scaleFactors.data(), ch->ics.maxSfb, groupCount(ch->ics), OneWindowEach,
                                            sfIndex_, winLen(ch->ics), &seed_),
                      "noise substitution");
            }
            return;
        }
        const IcsInfo_AAC shared = left.ics;
        // The right channel's window data is not in the stream again, so it is copied before
        // readChannel relies on it.
        right.ics = shared;
        readChannel(p, left, headers_[0], 1);
        readChannel(p, right, headers_[0], 1);
        left.ltp = &headers_[0].ltp[0];
        // A common header holds the LTP data of both channels, the right one's second.
        right.ltp = &headers_[0].ltp[1];
        const int groups = groupCount(shared), maxSfb = shared.maxSfb, len = winLen(shared);

        // The M/S flags of each window's group; a band that is noise in one channel only takes no M/S, and with
        // ms_mask_present 2 no intensity band switches its direction.
        std::array<uint8_t, 8 * 60> msUsed{};
        for (int g = 0; g < groups; ++g) {
            // The flags are coded once per group, while the books are already spread per window,
            // so the window must be mapped back to its group.
            const int codedGroup = shared.windowSequence == EightShort ? groupOfWindow(shared, g) : 0;
            for (int sfb = 0; sfb < maxSfb; ++sfb) {
                const int band = g * maxSfb + sfb;
                const int l = left.books[band], r = right.books[band];
                bool used =
                    cpe.msMaskPresent == 2 || (cpe.msMaskPresent == 1 && cpe.msUsed.msUsed[codedGroup][sfb] != 0);
                if ((l == NoiseBook) != (r == NoiseBook)) used = false;
                if (cpe.msMaskPresent == 2 && (r == OutOfPhase || r == InPhase)) used = false;
                // Rows are 60 flags apart here, unlike the books, which are packed maxSfb apart.
                msUsed[g * 60 + sfb] = used;
                use_.msBands += used && r != NoiseBook && r != OutOfPhase && r != InPhase;
            }
        }
        if (cpe.msMaskPresent != 0) {
            check(kolsDecodeMsStereo_AAC_32s_I(left.spectrum.data(), right.spectrum.data(), 1, msUsed.data(),
                                               right.books.data(), groups, OneWindowEach, maxSfb, sfIndex_, len),
                  "M/S stereo");
        }
        predict(left);
        predict(right);
        std::array<uint32_t, 8 * 60> seeds{};
        int c = 0;
        // Left goes first, as channel 0. Both calls share the seeds and flags, since a band that
        // is noise in both channels with its M/S flag set uses the same noise in both.
        for (Channel* ch : {&left, &right}) {
            check(kolsDecodeMsPNS_AAC_32s(ch->spectrum.data(), predictionFlags(*ch), ch->books.data(),
                                          ch->scaleFactors.data(), maxSfb, groups, OneWindowEach, sfIndex_, len, &seed_,
                                          c++, msUsed.data(), seeds.data()),
                  "noise substitution");
        }
        // Comes last because it derives right bands from the left spectrum, which must already
        // have its prediction and noise.
        check(kolsDecodeIsStereo_AAC_32s(left.spectrum.data(), right.spectrum.data(), right.scaleFactors.data(),
                                         right.books.data(), groups, OneWindowEach, maxSfb, sfIndex_, len),
              "intensity stereo");
    }

    // The flags that noise substitution clears: LTP's, or for the Main predictor a scratch array, since its
    // prediction has already been applied by then.
    int* predictionFlags(Channel& ch) {
        if (objectType_ == Ltp) return ch.ltp->longUsed;
        return ch.noisePredictionFlags.data();
    }

    // Main profile: after M/S and before noise, intensity and TNS, on the real values in float.
    void predict(Channel& ch) {
        if (objectType_ != Main) return;
        if (!ch.predictor) ch.predictor = std::make_unique<Predictor>();
        FDPState_32f* const state = ch.predictor->state;
        const IcsInfo_AAC& ics = ch.ics;
        // The predictors run on long windows; a short frame breaks their history, so they start
        // afresh.
        if (ics.windowSequence == EightShort) {
            check(kolsFDPReset_32f(state), "a predictor reset");
            return;
        }
        const int limit = predictorLimit();
        std::array<uint8_t, 64> used{}, noise{};
        for (int sfb = 0; sfb < limit; ++sfb) {
            // Beyond maxSfb the books are not from this frame, so they must not be looked at.
            const bool isNoise = sfb < ics.maxSfb && ch.books[sfb] == NoiseBook;
            used[sfb] = ics.predictorDataPresent != 0 && ics.predictionUsed[sfb] != 0 && !isNoise;
            noise[sfb] = isNoise;
        }
        alignas(16) std::array<float, 1024> lines;
        const int top = longOffsets_[limit];
        // The integers hold eighths: 20 stands for 2.5, and multiplying by 8 below turns it back
        // into 20.
        for (int i = 0; i < top; ++i) lines[i] = static_cast<float>(ch.spectrum[i]) / 8;
        // Runs on long frames even when no band uses prediction, because the predictors adapt to
        // the decoded lines and must stay in step with the encoder's.
        check(kolsFDPInv_32f_I(lines.data(), longOffsets_.data(), limit, used.data(), state), "prediction");
        for (int i = 0; i < top; ++i) ch.spectrum[i] = static_cast<int32_t>(std::lrint(lines[i] * 8));
        // Noise lines are not what the encoder saw, so their predictors are reset after the
        // update.
        check(kolsFDPResetSfb_32f(longOffsets_.data(), limit, noise.data(), state), "a predictor reset");
        if (ics.predictorReset != 0) {
            check(kolsFDPResetGroup_32f(ics.predictorResetGroupNumber - 1, 30, state), "a predictor reset");
        }
        use_.predictionFrames += ics.predictorDataPresent;
    }

    // LTP, TNS and the filter bank.
    void synthesize(Channel& ch, int16_t* pcm, int channelStep) {
        const IcsInfo_AAC& ics = ch.ics;
        const ChanInfo_AAC& info = ch.info;
        const int len = winLen(ics);
        // Takes the filter as an argument because the encoding and decoding forms have the same
        // parameters.
        const auto decodeTns = [&](int32_t* spectrum, auto filter) {
            check(filter(spectrum, info.tnsNumFilt, info.tnsLength, info.tnsOrder, info.tnsCoefRes, ch.tnsCoef.data(),
                         info.tnsDirection, ics.maxSfb, objectType_ == Ltp ? 1 : 0, sfIndex_, len),
                  "TNS");
        };
        if (objectType_ == Ltp && ch.ltp->ltpDataPresent != 0) {
            // Predict, transform, shape like the coded spectrum, add where the bands ask for it.
            std::vector<int32_t> predicted(2048), predictedSpectrum(1024), work(2048);
            check(kolsLongTermPredict_AAC_32s(ch.ltpBuffer.data(), predicted.data(), ch.ltp, ics.windowSequence),
                  "long-term prediction");
            check(kolsMDCTFwd_AAC_32s(predicted.data(), predictedSpectrum.data(), work.data(), ics.windowSequence,
                                      ics.windowShape, ch.previousShape, work.data()),
                  "the forward MDCT");
            // The coded spectrum is still in its TNS-filtered form here, so the prediction is
            // filtered the same way before the two are added. The decoding filter below then
            // undoes it for the sum.
            if (info.tnsDataPresent != 0) decodeTns(predictedSpectrum.data(), kolsEncodeTNS_AAC_32s_I);
            const int* used = ics.windowSequence == EightShort ? ch.ltp->shortUsed : ch.ltp->longUsed;
            check(kolsLongTermReconstruct_AAC_32s(predictedSpectrum.data(), ch.spectrum.data(), used,
                                                  ics.windowSequence, sfIndex_),
                  "long-term reconstruction");
            ++use_.ltpFrames;
        }
        if (info.tnsDataPresent != 0) decodeTns(ch.spectrum.data(), kolsDecodeTNS_AAC_32s_I);
        // Done in each frame of this profile, with or without LTP data, since a later frame may
        // predict from this one.
        if (objectType_ == Ltp) {
            std::vector<int32_t> work(6144);
            check(kolsLtpUpdate_AAC_32s(ch.spectrum.data(), ch.ltpBuffer.data(), ics.windowSequence, ics.windowShape,
                                        ch.previousShape, work.data()),
                  "the LTP update");
        }
        check(kolsMDCTInv_AAC_32s16s(ch.spectrum.data(), pcm, ch.overlap.data(), ics.windowSequence, ics.windowShape,
                                     ch.previousShape, channelStep),
              "the inverse MDCT");
        // Last, because the transforms and the LTP update above need the shape of the frame
        // before.
        ch.previousShape = ics.windowShape;
    }

    int objectType_, sfIndex_;
    AacToolUse& use_;
    std::array<int32_t, 52> longOffsets_{};
    MainHeader_AAC headers_[2];
    MsUsed_AAC ms_{};
    Channel channels_[2];
    // One noise generator for both channels, running on from frame to frame.
    uint32_t seed_ = 0x3039;
    // Receives data stream and fill bytes, which are then ignored. A data stream element holds at
    // most 510.
    std::array<uint8_t, 512> scratchBytes_{};
};

constexpr int AdtsHeaderBytes = 7;
constexpr size_t MaxAdtsFrameBytes = 8191;  // 13 bits of length

// Matches the twelve sync bits and the two layer bits, which are 0 in AAC, and ignores the version
// and protection bits. 0xF1 and 0xF9 pass as the second byte; 0xFB, as in MP3, does not.
bool isAdtsSync(std::span<const uint8_t> s, size_t at) {
    return at + AdtsHeaderBytes <= s.size() && s[at] == 0xFF && (s[at + 1] & 0xF6) == 0xF0;
}

// Moves the stream on to the next sync word, or to its end.
void findAdtsSync(ByteReader& stream) {
    for (;;) {
        const auto window = stream.peek(MaxAdtsFrameBytes + 1);
        size_t at = 0;
        while (at < window.size() && !isAdtsSync(window, at)) ++at;
        // The last few bytes of a window may begin a sync word that the next window shows whole.
        const bool found = at < window.size();
        if (found || stream.windowReachesEnd()) {
            stream.skip(at);
            return;
        }
        // Keeps six bytes, one less than a header: of a window of 8192 bytes, 8186 are skipped.
        stream.skip(window.size() - (AdtsHeaderBytes - 1));
    }
}

// One frame, already in its padded buffer; the decoder is made anew when the stream changes its format.
void decodeAdtsFrame(PaddedBytes& frame, std::unique_ptr<Decoder>& decoder, std::vector<int16_t>& pcm, FrameSink& sink,
                     AacToolUse& use) {
    ADTSFrameHeader_AAC header;
    uint8_t* byte = frame.data();
    // Moves byte past the header, to where the first raw block begins.
    check(kolsUnpackADTSFrameHeader_AAC(&byte, &header), "the frame header");
    const int objectType = header.profile + 1;
    if (header.layer != 0 || header.samplingFrequencyIndex > 11) throw Damage{"not an AAC frame header"};
    if (objectType != Main && objectType != LowComplexity && objectType != Ltp) {
        throw Damage{"an unsupported object type"};
    }
    // A new decoder starts with empty overlap and history, so it is made only for the first frame
    // or a change of rate or object type.
    if (!decoder || decoder->sampleRate() != SampleRates[header.samplingFrequencyIndex] ||
        use.objectType != objectType) {
        decoder = std::make_unique<Decoder>(objectType, header.samplingFrequencyIndex, use);
    }
    // One position runs through all blocks of the frame, each starting where the last one ended.
    Position p{byte};
    for (int block = 0; block < header.numRawDataBlocksInFrame; ++block) {
        const int channels = decoder->decodeBlock(p, frame.data(), frame.size() * 8, pcm);
        if (channels > 0) sink.onFrame({decoder->sampleRate(), channels, pcm});
    }
}

void decodeAdts(ByteReader& stream, FrameSink& sink, AacToolUse& use) {
    PaddedBytes frame;
    std::unique_ptr<Decoder> decoder;
    std::vector<int16_t> pcm;
    for (;;) {
        auto window = stream.peek(MaxAdtsFrameBytes);
        if (window.empty()) return;
        // Taken before the stream moves, so that damage is reported where it begins.
        const size_t pos = stream.offset();
        if (!isAdtsSync(window, 0)) {
            // The first byte is no sync here, so the search moves on by at least one byte and the
            // loop makes progress.
            findAdtsSync(stream);
            sink.onDamage(pos, "no frame header");
            continue;
        }
        const size_t length = (window[3] & 3u) << 11 | window[4] << 3 | window[5] >> 5;
        // The window holds the longest frame that 13 bits can state, so a longer length means that
        // the stream ends first. The sync may have been chance, so the search resumes one byte on.
        if (length < AdtsHeaderBytes + 2 || length > window.size()) {
            sink.onDamage(pos, "a frame longer than the stream");
            stream.skip(1);
            continue;
        }
        frame.assign(window.first(length));
        try {
            decodeAdtsFrame(frame, decoder, pcm, sink, use);
        } catch (const Damage& damage) {
            sink.onDamage(pos, damage.reason);
        }
        // Reached after damage too: the header's length still leads to the next frame, and the
        // decoder keeps its state.
        stream.skip(length);
    }
}

// Raw blocks carry no length: each is decoded from a window of the stream that holds the largest block many times
// over, so a block that does not end within it is damaged.
constexpr size_t AdifWindowBytes = 16384;

void decodeAdif(ByteReader& stream, FrameSink& sink, AacToolUse& use) {
    PaddedBytes bytes;
    // Moves the window to the byte at which `p` stands.
    const auto refill = [&](Position& p) {
        stream.skip(static_cast<size_t>(p.byte - bytes.data()));
        const auto window = stream.peek(AdifWindowBytes);
        bytes.assign(window.first(std::min(window.size(), AdifWindowBytes)));
        // assign may have moved the storage. The bit offset can stay, since blocks end on a byte
        // boundary.
        p.byte = bytes.data();
    };
    Position p{nullptr};
    refill(p);
    ADIFHeader_AAC header;
    // The header can carry up to 16 program configurations; the first one sets the decoder up.
    std::vector<PrgCfgElt_AAC> pce(16);
    try {
        check(kolsUnpackADIFHeader_AAC(&p.byte, &header, pce.data(), 16), "the ADIF header");
        const PrgCfgElt_AAC& program = pce[0];
        const int objectType = program.objectType + 1;
        if (program.samplingFrequencyIndex > 11) throw Damage{"an unknown sampling rate"};
        if (objectType != Main && objectType != LowComplexity && objectType != Ltp)
            throw Damage{"an unsupported object type"};
        Decoder decoder(objectType, program.samplingFrequencyIndex, use);
        std::vector<int16_t> pcm;
        // A block needs more than one byte, so a single byte left over ends the stream quietly.
        for (refill(p); p.bitsFrom(bytes.data()) + 8 < bytes.size() * 8; refill(p)) {
            const size_t at = stream.offset();
            try {
                const int channels = decoder.decodeBlock(p, bytes.data(), bytes.size() * 8, pcm);
                if (channels > 0) sink.onFrame({decoder.sampleRate(), channels, pcm});
            } catch (const Damage& damage) {
                sink.onDamage(at, damage.reason);
                // Without lengths or sync words there is no way to find the next block.
                return;
            }
        }
    } catch (const Damage& damage) {
        sink.onDamage(0, damage.reason);
    }
}

}  // namespace

void decodeAac(ByteReader& stream, FrameSink& sink, AacToolUse& use) {
    // Runs at most once, as tag is set to 0 after the skip. The check for ADIF must see the bytes
    // behind the tag.
    for (size_t tag = tagBytes(stream.peek(10)); tag > 0; tag = 0) stream.skip(tag);
    const auto start = stream.peek(4);
    if (start.size() >= 4 && std::memcmp(start.data(), "ADIF", 4) == 0) {
        decodeAdif(stream, sink, use);
    } else {
        // Anything without the ADIF mark is taken as ADTS, whose reader searches for a frame
        // header.
        decodeAdts(stream, sink, use);
    }
}

// For callers that do not want the tally of tools.
void decodeAac(ByteReader& stream, FrameSink& sink) {
    AacToolUse use;
    decodeAac(stream, sink, use);
}

}  // namespace examples
