#include "mp3_decode/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kolac/mp3.h"

namespace examples {
namespace {

// ISO/IEC 11172-3 and 13818-3: kbit/s by bit-rate index, MPEG-2 first; Hz by sampling-frequency index.
constexpr int BitRates[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                 {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
constexpr int SampleRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};

// The library's readers may look this far past the data they are given.
constexpr size_t ReadSlack = 4;

// The largest main-data reservoir that main_data_begin can reach (9 bits), and a frame's own main data.
constexpr size_t ReservoirBytes = 511 + 2881;

// A header with its CRC word, and the side information of two MPEG-1 channels.
constexpr size_t MaxSideBytes = 6 + 32;

struct Header {
    FrameHeader_MP3 fields;
    size_t headerBytes;  // with the CRC word
    int sampleRate;
    int channels;
    int granules;
    int bitRate;  // kbit/s; 0 for free format
    size_t sideInfoBytes;

    // Bytes per frame without padding, at the header's bit rate.
    size_t slotBytes() const { return static_cast<size_t>(fields.id == 1 ? 144 : 72) * bitRate * 1000 / sampleRate; }
};

// A header that the library can decode: sync, Layer III, a bit rate and sampling rate that exist.
std::optional<Header> readHeader(std::span<const uint8_t> stream, size_t at) {
    if (at + 4 > stream.size() || stream[at] != 0xFF || (stream[at + 1] & 0xF6) != 0xF2) return std::nullopt;
    std::array<uint8_t, 6 + ReadSlack> bytes{};
    std::copy_n(stream.begin() + static_cast<ptrdiff_t>(at), std::min<size_t>(6, stream.size() - at), bytes.begin());
    uint8_t* p = bytes.data();
    Header header{};
    if (kolsUnpackFrameHeader_MP3(&p, &header.fields) != StatusOk) return std::nullopt;
    const FrameHeader_MP3& f = header.fields;
    if (f.bitRate == 15 || f.samplingFreq == 3) return std::nullopt;
    header.headerBytes = static_cast<size_t>(p - bytes.data());
    header.sampleRate = SampleRates[f.id][f.samplingFreq];
    header.channels = f.mode == 3 ? 1 : 2;
    header.granules = f.id == 1 ? 2 : 1;
    header.bitRate = BitRates[f.id][f.bitRate];
    header.sideInfoBytes = f.id == 1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    return header;
}

// Headers of one stream agree on these.
bool sameKind(const Header& a, const Header& b) {
    return a.fields.id == b.fields.id && a.fields.samplingFreq == b.fields.samplingFreq &&
           (a.bitRate == 0) == (b.bitRate == 0);
}

// What a channel keeps from one granule to the next.
struct ChannelState {
    std::array<int32_t, 576> overlap{};
    int overlapSubbands = 0;
    std::array<int32_t, 512> history{};
    int position = 0;
    std::vector<uint8_t> floatState;
    SynthesisFilterState_PQMF_MP3_32f* floatBank = nullptr;
};

class StreamDecoder {
public:
    StreamDecoder(FrameSink& sink, bool floatSynthesis) : sink_(sink), floatSynthesis_(floatSynthesis) {
        for (ChannelState& channel : channels_) {
            int size = 0;
            kolsSynthesisFilterGetSize_PQMF_MP3_32f(&size);
            channel.floatState.resize(static_cast<size_t>(size));
            kolsSynthesisFilterInit_PQMF_MP3_32f(&channel.floatBank, channel.floatState.data());
        }
    }

    void run(std::span<const uint8_t> stream);

private:
    std::optional<size_t> frameLength(std::span<const uint8_t> stream, size_t at, const Header& header);
    // A reason when the frame cannot be decoded.
    std::optional<std::string> decodeFrame(std::span<const uint8_t> frame, const Header& header);
    std::optional<std::string> decodeGranule(const Header& header, int granule, size_t& bit);
    void synthesize(const Header& header, int granule);

    FrameSink& sink_;
    bool floatSynthesis_;
    std::array<ChannelState, 2> channels_;
    size_t freeFormatSlot_ = 0;  // bytes of a free-format frame without padding, once known

    std::vector<uint8_t> reservoir_;  // main data of the frames so far, at least the last ReservoirBytes of it
    FrameHeader_MP3 fields_{};
    std::array<SideInfo_MP3, 4> sideInfo_{};
    std::array<int, 8> scfsi_{};
    alignas(16) std::array<int8_t, 80> scaleFactors_{};
    alignas(16) std::array<int32_t, 1152> lines_{};
    alignas(16) std::array<int32_t, 576> scratch_{};
    alignas(16) std::array<std::array<int32_t, 576>, 2> subbands_{};
    std::vector<int16_t> pcm_;
};

std::optional<size_t> StreamDecoder::frameLength(std::span<const uint8_t> stream, size_t at, const Header& header) {
    const size_t padding = header.fields.paddingBit;
    if (header.bitRate != 0) return header.slotBytes() + padding;
    if (freeFormatSlot_ == 0) {
        // Free format: the distance to the next header of the same kind, which has to be found.
        const size_t first = at + header.headerBytes + header.sideInfoBytes;
        for (size_t next = first; next + 4 <= stream.size(); ++next) {
            const auto following = readHeader(stream, next);
            if (following && sameKind(*following, header)) {
                freeFormatSlot_ = next - at - padding;
                break;
            }
        }
        if (freeFormatSlot_ == 0) return std::nullopt;
    }
    return freeFormatSlot_ + padding;
}

void StreamDecoder::run(std::span<const uint8_t> stream) {
    size_t end = stream.size();
    if (end >= 128 && stream[end - 128] == 'T' && stream[end - 127] == 'A' && stream[end - 126] == 'G') end -= 128;
    stream = stream.first(end);
    size_t at = leadingTagBytes(stream);
    std::optional<Header> locked;  // the kind of the frames found so far
    size_t skippedFrom = SIZE_MAX;
    while (at + 4 <= stream.size()) {
        const auto header = readHeader(stream, at);
        const auto length = header ? frameLength(stream, at, *header) : std::nullopt;
        // Off sync, the next header has to confirm this one.
        bool confirmed = header && length && (!locked || sameKind(*locked, *header));
        if (confirmed && !locked && at + *length + 4 <= stream.size()) {
            const auto next = readHeader(stream, at + *length);
            confirmed = next && sameKind(*next, *header);
        }
        if (!confirmed || at + *length > stream.size()) {
            if (skippedFrom == SIZE_MAX) skippedFrom = at;
            locked.reset();
            ++at;
            continue;
        }
        if (skippedFrom != SIZE_MAX && skippedFrom != 0) sink_.onDamage(skippedFrom, "no frame header");
        skippedFrom = SIZE_MAX;
        locked = header;
        if (const auto reason = decodeFrame(stream.subspan(at, *length), *header)) sink_.onDamage(at, *reason);
        at += *length;
    }
    if (skippedFrom != SIZE_MAX && skippedFrom != 0 && stream.size() - skippedFrom >= 4) {
        sink_.onDamage(skippedFrom, "no frame header");
    }
}

std::optional<std::string> StreamDecoder::decodeFrame(std::span<const uint8_t> frame, const Header& header) {
    const size_t dataStart = header.headerBytes + header.sideInfoBytes;
    if (frame.size() < dataStart) return "frame too short";
    std::array<uint8_t, MaxSideBytes + ReadSlack> sideBytes{};  // the header takes at most 6 bytes
    std::copy_n(frame.begin(), dataStart, sideBytes.begin());
    uint8_t* p = sideBytes.data();
    kolsUnpackFrameHeader_MP3(&p, &fields_);
    int mainDataBegin = 0, privateBits = 0;
    const Status sideStatus =
        kolsUnpackSideInfo_MP3(&p, sideInfo_.data(), &mainDataBegin, &privateBits, scfsi_.data(), &fields_);
    // This frame's main data joins the reservoir whatever becomes of the frame.
    const size_t before = reservoir_.size();
    reservoir_.insert(reservoir_.end(), frame.begin() + static_cast<ptrdiff_t>(dataStart), frame.end());
    // Trimmed now and then rather than on every frame, which would move the whole reservoir each time.
    const auto trim = [this] {
        if (reservoir_.size() > 2 * ReservoirBytes) {
            reservoir_.erase(reservoir_.begin(), reservoir_.end() - static_cast<ptrdiff_t>(ReservoirBytes));
        }
    };
    if (sideStatus != StatusOk) {
        trim();
        return "bad side information";
    }
    if (static_cast<size_t>(mainDataBegin) > before) {
        trim();
        return "main data begins before the stream";
    }
    size_t bit = 8 * (before - static_cast<size_t>(mainDataBegin));
    std::optional<std::string> reason;
    reservoir_.resize(reservoir_.size() + ReadSlack);
    pcm_.resize(static_cast<size_t>(576 * header.granules * header.channels));  // every sample is written
    for (int granule = 0; granule < header.granules && !reason; ++granule) {
        reason = decodeGranule(header, granule, bit);
        if (!reason) synthesize(header, granule);
    }
    reservoir_.resize(reservoir_.size() - ReadSlack);
    trim();
    if (reason) return reason;
    sink_.onFrame({header.sampleRate, header.channels, pcm_});
    return std::nullopt;
}

std::optional<std::string> StreamDecoder::decodeGranule(const Header& header, int granule, size_t& bit) {
    const int nch = header.channels;
    SideInfo_MP3* const si = &sideInfo_[static_cast<size_t>(granule * nch)];
    std::array<int32_t, 2> bounds{};
    const size_t dataBits = 8 * (reservoir_.size() - ReadSlack);
    for (int ch = 0; ch < nch; ++ch) {
        const size_t end = bit + static_cast<size_t>(si[ch].part2_3_length);
        if (end > dataBits) return "main data past the frame";
        uint8_t* stream = reservoir_.data() + bit / 8;
        int offset = static_cast<int>(bit % 8);
        int8_t* const scaleFactors = &scaleFactors_[static_cast<size_t>(40 * ch)];
        if (kolsUnpackScaleFactors_MP3_1u8s(&stream, &offset, scaleFactors, &si[ch],
                                            &scfsi_[static_cast<size_t>(4 * ch)], &fields_, granule, ch) != StatusOk) {
            return "bad scale factors";
        }
        const size_t part2 = static_cast<size_t>(stream - reservoir_.data()) * 8 + static_cast<size_t>(offset) - bit;
        if (part2 > static_cast<size_t>(si[ch].part2_3_length)) return "scale factors past their granule";
        const int hufSize = si[ch].part2_3_length - static_cast<int>(part2);
        if (kolsHuffmanDecode_MP3_1u32s(&stream, &offset, &lines_[static_cast<size_t>(576 * ch)], &bounds[ch], &si[ch],
                                        &fields_, hufSize) != StatusOk) {
            return "bad Huffman data";
        }
        bit = end;
    }
    if (kolsReQuantize_MP3_32s_I(lines_.data(), bounds.data(), scaleFactors_.data(), si, &fields_, scratch_.data()) !=
        StatusOk) {
        return "bad values";
    }
    for (int ch = 0; ch < nch; ++ch) {
        ChannelState& channel = channels_[static_cast<size_t>(ch)];
        if (kolsMDCTInv_MP3_32s(&lines_[static_cast<size_t>(576 * ch)], subbands_[static_cast<size_t>(ch)].data(),
                                channel.overlap.data(), bounds[ch], &channel.overlapSubbands, si[ch].block_type,
                                si[ch].mixed_block_flag) != StatusOk) {
            return "bad block";
        }
    }
    return std::nullopt;
}

void StreamDecoder::synthesize(const Header& header, int granule) {
    const int nch = header.channels;
    int16_t* const out = &pcm_[static_cast<size_t>(576 * nch * granule)];
    for (int ch = 0; ch < nch; ++ch) {
        ChannelState& channel = channels_[static_cast<size_t>(ch)];
        const int32_t* const subbands = subbands_[static_cast<size_t>(ch)].data();
        for (int slot = 0; slot < 18; ++slot) {
            int16_t* const dst = out + 32 * nch * slot + ch;
            if (!floatSynthesis_) {
                kolsSynthPQMF_MP3_32s16s(subbands + 32 * slot, dst, channel.history.data(), &channel.position, nch);
                continue;
            }
            std::array<float, 32> in{}, pcm{};
            for (int k = 0; k < 32; ++k) in[k] = static_cast<float>(subbands[32 * slot + k]) * 0x1p-24f;
            kolsSynthesisFilter_PQMF_MP3_32f(in.data(), pcm.data(), channel.floatBank, 1);
            for (int j = 0; j < 32; ++j) {
                const float v = std::nearbyint(pcm[j] * 32768.0f);
                dst[nch * j] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
            }
        }
    }
}

}  // namespace

void decodeMp3(std::span<const uint8_t> stream, FrameSink& sink) { StreamDecoder(sink, false).run(stream); }

void decodeMp3WithFloatSynthesis(std::span<const uint8_t> stream, FrameSink& sink) {
    StreamDecoder(sink, true).run(stream);
}

}  // namespace examples
