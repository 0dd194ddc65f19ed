#include "mp3_encode/encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "kolac/kolac.h"

namespace examples {
namespace {

constexpr int Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int Rates[3] = {44100, 48000, 32000};

// The analysis window of the filter bank reaches 480 samples back, the model's input starts 304 samples after
// the oldest sample of a frame's first analysis window, and one frame takes 1152 samples.
constexpr int Lead = 480;
constexpr int ModelOffset = 304;
constexpr int FrameSamples = 1152;
// The analysis and synthesis banks' delay: the decoded signal is the input, with its lead, this much later.
constexpr int FilterDelay = 1057;

void check(Status status, const char* what) {
    if (status != StatusOk)
        throw std::runtime_error(std::string(what) + " failed with status " + std::to_string(status));
}

int indexOf(const int* values, int count, int value) {
    for (int i = 0; i < count; ++i) {
        if (values[i] == value) return i;
    }
    return -1;
}

// The slots of the frames written so far, in order, make one queue of main-data bytes. A frame's main data starts
// main_data_begin bytes before its own slot and must not reach into the slot of the next frame.
class MainDataQueue {
public:
    explicit MainDataQueue(Bytes& out) : out_(out) {}

    void addSlot(size_t bytes) {
        before_ = total_;
        slots_.push_back({out_.size(), bytes});
        out_.resize(out_.size() + bytes);
        total_ += bytes;
    }

    /// Writes the main data of the frame whose slot came last.
    void write(const uint8_t* data, size_t size, size_t mainDataBegin) {
        if (mainDataBegin > before_ || before_ - mainDataBegin < end_) {
            throw std::runtime_error("main data would overlap the previous frame's");
        }
        size_t position = before_ - mainDataBegin;
        if (position + size > total_) throw std::runtime_error("main data overran its frame");
        // The slots before the one that holds `position` are full for good.
        while (position >= first_ + slots_[slot_].size) first_ += slots_[slot_++].size;
        for (size_t i = 0, s = slot_, base = first_; i < size; ++i, ++position) {
            while (position >= base + slots_[s].size) base += slots_[s++].size;
            out_[slots_[s].offset + position - base] = data[i];
        }
        end_ = position;
    }

private:
    struct Slot {
        size_t offset, size;
    };
    Bytes& out_;
    std::vector<Slot> slots_;
    size_t before_ = 0, total_ = 0, end_ = 0;
    size_t slot_ = 0, first_ = 0;  // the first slot that may still receive data, and its position
};

class Encoder {
public:
    Encoder(const Audio& audio, const EncodeOptions& options) : audio_(audio), options_(options) {
        nch_ = audio.channels;
        if (nch_ != 1 && nch_ != 2) throw std::runtime_error("only mono and stereo can be encoded");
        const int rate = indexOf(Rates, 3, audio.sampleRate);
        if (rate < 0) throw std::runtime_error("the sampling rate must be 32000, 44100 or 48000 Hz");
        const int bitRate = indexOf(Kbps, 15, options.kbps);
        if (bitRate < 1)
            throw std::runtime_error(
                "the bit rate must be one of 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320");
        header_.id = 1;
        header_.layer = 1;
        header_.protectionBit = 1;
        header_.bitRate = bitRate;
        header_.samplingFreq = rate;
        header_.mode = nch_ == 1 ? 3 : 1;
        check(kolsBitReservoirInit_MP3(&reservoir_, &header_), "kolsBitReservoirInit_MP3");
        state_ = std::make_unique<PsychoacousticState_MP3>();

        // The signal, with the lead in front and room behind for the flush and the model's look-ahead.
        const size_t length = audio.samplesPerChannel();
        frames_ = (length + Lead + FilterDelay + FrameSamples - 1) / FrameSamples + 1;
        pcm_.assign((frames_ * FrameSamples + Lead + ModelOffset + 1600) * nch_, 0);
        std::copy(audio.samples.begin(), audio.samples.end(), pcm_.begin() + Lead * nch_);
    }

    Bytes run(EncodeReport* report) {
        Bytes out;
        MainDataQueue queue(out);
        for (size_t f = 0; f < frames_; ++f) frame(f, out, queue);
        if (report != nullptr) {
            report_.frames = frames_;
            // The lead makes up for the reach of the first analysis windows, so only the banks' delay is left.
            report_.encoderDelay = FilterDelay;
            *report = report_;
        }
        return out;
    }

private:
    int sideInfoBytes() const { return nch_ == 1 ? 17 : 32; }

    void frame(size_t f, Bytes& out, MainDataQueue& queue) {
        // Padding keeps the mean frame length at 144000 R / F bytes.
        const int64_t numerator = int64_t{144000} * options_.kbps;
        const auto bytes = static_cast<int>(numerator / audio_.sampleRate);
        padRemainder_ += numerator % audio_.sampleRate;
        header_.paddingBit = padRemainder_ >= audio_.sampleRate ? 1 : 0;
        if (header_.paddingBit != 0) padRemainder_ -= audio_.sampleRate;
        const int frameBytes = bytes + header_.paddingBit;
        const int meanBits = 8 * (frameBytes - 4 - sideInfoBytes());

        const int16_t* frameStart = pcm_.data() + f * FrameSamples * nch_;
        std::array<PsychoacousticOutput_MP3, 4> psy{};
        std::array<SideInfo_MP3, 4> si{};
        std::array<int32_t, 6> bound{};
        check(kolsPsychoacousticModelTwo_MP3_16s(frameStart + ModelOffset * nch_, psy.data(), bound.data(), si.data(),
                                                 &header_, state_.get(), 0, work_.data()),
              "kolsPsychoacousticModelTwo_MP3_16s");

        std::array<int32_t, 4 * 576> xr{};
        std::array<int8_t, 4 * 40> sf{};
        for (int g = 0; g < 2; ++g) {
            for (int c = 0; c < nch_; ++c) {
                int32_t subbands[576];
                for (int t = 0; t < 18; ++t) {
                    check(kolsAnalysisPQMF_MP3_16s32s(frameStart + (576 * g + 32 * t) * nch_ + c, subbands + 32 * t,
                                                      nch_),
                          "kolsAnalysisPQMF_MP3_16s32s");
                }
                const SideInfo_MP3& record = si[g * nch_ + c];
                check(kolsMDCTFwd_MP3_32s(subbands, &xr[576 * (g * nch_ + c)], record.block_type, 0, &header_,
                                          overlap_[c].data()),
                      "kolsMDCTFwd_MP3_32s");
            }
            if (nch_ == 2) {
                check(kolsJointStereoEncode_MP3_32s_I(&xr[576 * 2 * g], &xr[576 * (2 * g + 1)], &sf[40 * (2 * g + 1)],
                                                      &header_, &si[2 * g], &bound[3 * g]),
                      "kolsJointStereoEncode_MP3_32s_I");
            }
        }

        // With intensity on, the decoder reads the right channel's scale factors between its last non-zero line and
        // the bound as positions, so the loop sets them to 7 in each granule on its own: they cannot be reused.
        const bool intensity = (header_.modeExt & 1) != 0;
        int32_t scfsi[8] = {};
        for (int c = 0; c < nch_ && options_.scfsi; ++c) {
            if (si[c].block_type != 2 && si[nch_ + c].block_type != 2 && !(c == 1 && intensity)) {
                std::fill_n(scfsi + 4 * c, 4, 1);
                ++report_.scfsiGranules;
            }
        }
        const int mainDataBegin = reservoir_.bitsHeld / 8;
        int32_t count1[4] = {}, hufSize[4] = {};
        check(kolsQuantize_MP3_32s_I(xr.data(), sf.data(), scfsi, count1, hufSize, &header_, si.data(), psy.data(),
                                     state_.get(), &reservoir_, meanBits, bound.data(), quantWork_.data()),
              "kolsQuantize_MP3_32s_I");
        if (reservoir_.bitsHeld < 0) ++report_.overspentFrames;
        for (int g = 0; g < 2 && nch_ == 2 && intensity; ++g) {
            const auto hasValues = [&](int pair) { return si[pair].big_values != 0 || count1[pair] != 0; };
            if (!hasValues(2 * g + 1) && si[2 * g + 1].scalefac_compress == 0) {
                ++report_.rightWithoutScaleFactors;
            }
        }

        uint8_t head[36] = {};
        uint8_t* p = head;
        check(kolsPackFrameHeader_MP3(&header_, &p), "kolsPackFrameHeader_MP3");
        check(kolsPackSideInfo_MP3(si.data(), &p, mainDataBegin, 0, reinterpret_cast<const int*>(scfsi), &header_),
              "kolsPackSideInfo_MP3");
        out.insert(out.end(), head, p);
        queue.addSlot(static_cast<size_t>(frameBytes - (p - head)));

        writeMainData(si.data(), sf.data(), xr.data(), scfsi, count1, hufSize, mainDataBegin, queue);
    }

    void writeMainData(SideInfo_MP3* si, const int8_t* sf, const int32_t* xr, const int32_t* scfsi,
                       const int32_t* count1, const int32_t* hufSize, int mainDataBegin, MainDataQueue& queue) {
        // Main data: 4 x 4095 bits at most, and room for the writers' last bytes.
        uint8_t main[2100] = {};
        uint8_t* m = main;
        int offset = 0;
        for (int g = 0; g < 2; ++g) {
            for (int c = 0; c < nch_; ++c) {
                const int pair = g * nch_ + c;
                const ptrdiff_t before = 8 * (m - main) + offset;
                check(kolsPackScaleFactors_MP3_8s1u(sf + 40 * pair, &m, &offset, &header_, si + pair,
                                                    reinterpret_cast<const int*>(scfsi + 4 * c), g, c),
                      "kolsPackScaleFactors_MP3_8s1u");
                check(kolsHuffmanEncode_MP3_32s1u(xr + 576 * pair, &m, &offset, &header_, si + pair, count1[pair],
                                                  hufSize[pair]),
                      "kolsHuffmanEncode_MP3_32s1u");
                if (8 * (m - main) + offset - before != si[pair].part2_3_length) ++report_.lengthMismatches;
                if (c == 0) report_.blockTypes.push_back(si[pair].block_type);
            }
        }
        // Bits that the reservoir could not place, up to the byte, and the rest of the slot are ancillary data.
        if (offset != 0) ++m;
        queue.write(main, static_cast<size_t>(m - main), static_cast<size_t>(mainDataBegin));
    }

    const Audio& audio_;
    EncodeOptions options_;
    int nch_ = 0;
    size_t frames_ = 0;
    int64_t padRemainder_ = 0;
    FrameHeader_MP3 header_{};
    BitReservoir_MP3 reservoir_{};
    std::unique_ptr<PsychoacousticState_MP3> state_;
    std::vector<int16_t> pcm_;
    std::array<std::array<int32_t, 576>, 2> overlap_{};
    std::array<uint8_t, 25152> work_{};
    std::array<int32_t, 1152> quantWork_{};
    EncodeReport report_;
};

}  // namespace

Bytes encodeMp3(const Audio& audio, const EncodeOptions& options, EncodeReport* report) {
    return Encoder(audio, options).run(report);
}

int encoderMain(int argc, char** argv) {
    try {
        if (argc < 3 || argc > 4) throw std::runtime_error("usage: mp3_encode IN.wav OUT.mp3 [KBPS]");
        EncodeOptions options;
        if (argc == 4) {
            const std::string kbps = argv[3];
            if (kbps.empty() || kbps.find_first_not_of("0123456789") != std::string::npos || kbps.size() > 3) {
                throw std::runtime_error("the bit rate must be a number of kbit/s, such as 128");
            }
            options.kbps = std::stoi(kbps);
        }
        const Audio audio = fromWav(readFile(argv[1]));
        writeFile(argv[2], encodeMp3(audio, options));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mp3_encode: %s\n", error.what());
        return 1;
    }
}

}  // namespace examples
