#include "mp3_decode/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The bytes of the stream that the frame search sees at once: enough for a free-format frame of 640 kbit/s at
// 32 kHz (2881 bytes) and the headers of the next three, whose places confirm its length.
constexpr size_t SearchBytes = 16384;
constexpr int ConfirmingHeaders = 3;

// The synthesis bank delays the signal by this many samples, which trimming an encoder's delay takes off too.
constexpr size_t SynthesisDelay = 529;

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

uint32_t bigEndianAt(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

struct InfoFrame {
    // What the encoder added before and after the sound, in samples of each channel; 0 without a LAME tag.
    size_t encoderDelay = 0;
    size_t padding = 0;
};

// The first frame of a stream may hold no sound but, in place of its main data, a "Xing" (VBR) or "Info" (CBR)
// tag and the LAME tag: after the 4-byte flags come the fields that they announce (frame count, byte count, 100
// bytes of seek table, quality), then the encoder's name in 9 bytes, and 12 bytes later two 12-bit numbers, the
// encoder delay and the padding.
std::optional<InfoFrame> readInfoFrame(std::span<const uint8_t> frame, size_t dataStart) {
    if (!textAt(frame, dataStart, "Xing") && !textAt(frame, dataStart, "Info")) return std::nullopt;
    if (frame.size() < dataStart + 8) return InfoFrame{};
    uint32_t flags = bigEndianAt(frame, dataStart + 4);
    size_t at = dataStart + 8;
    for (const size_t fieldBytes : {4, 4, 100, 4}) {
        if ((flags & 1) != 0) at += fieldBytes;
        flags >>= 1;
    }
    const bool lame = textAt(frame, at, "LAME") || textAt(frame, at, "Lavc") || textAt(frame, at, "Lavf");
    if (!lame || frame.size() < at + 24) return InfoFrame{};
    return InfoFrame{.encoderDelay = size_t{frame[at + 21]} << 4 | frame[at + 22] >> 4,
                     .padding = size_t{frame[at + 22] & 0x0Fu} << 8 | frame[at + 23]};
}

// Passes the frames on without the first `start` and the last `end` samples of each channel. Frames wait until
// enough samples follow them, so at most `end` samples, a few frames, are held back.
class Trimmer : public FrameSink {
public:
    explicit Trimmer(FrameSink& sink) : sink_(sink) {}

    void trim(size_t start, size_t end) {
        toDrop_ = start;
        toHold_ = end;
    }

    void onFrame(const Frame& frame) override {
        const auto channels = static_cast<size_t>(frame.channels);
        const size_t dropped = std::min(toDrop_, frame.samples.size() / channels);
        toDrop_ -= dropped;
        const auto samples = frame.samples.subspan(dropped * channels);
        if (samples.empty()) return;
        if (toHold_ == 0) {
            sink_.onFrame({frame.sampleRate, frame.channels, samples});
            return;
        }
        held_.push_back({frame.sampleRate, frame.channels, {samples.begin(), samples.end()}});
        heldLength_ += held_.back().length();
        while (heldLength_ - held_.front().length() >= toHold_) {
            sink_.onFrame(held_.front().frame(held_.front().length()));
            heldLength_ -= held_.front().length();
            held_.pop_front();
        }
    }

    void onDamage(size_t byteOffset, std::string_view reason) override { sink_.onDamage(byteOffset, reason); }

    /// At the end of the stream: passes on what is held but the last samples.
    void finish() {
        size_t left = heldLength_ > toHold_ ? heldLength_ - toHold_ : 0;
        for (const HeldFrame& held : held_) {
            const size_t length = std::min(left, held.length());
            if (length > 0) sink_.onFrame(held.frame(length));
            left -= length;
        }
        held_.clear();
        heldLength_ = 0;
    }

private:
    struct HeldFrame {
        int sampleRate, channels;
        std::vector<int16_t> samples;

        size_t length() const { return samples.size() / static_cast<size_t>(channels); }
        Frame frame(size_t length) const {
            return {sampleRate, channels, std::span(samples).first(length * static_cast<size_t>(channels))};
        }
    };

    FrameSink& sink_;
    size_t toDrop_ = 0, toHold_ = 0;
    std::deque<HeldFrame> held_;
    size_t heldLength_ = 0;  // in samples of each channel
};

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
    StreamDecoder(FrameSink& sink, const Mp3Options& options) : sink_(sink), options_(options) {
        for (ChannelState& channel : channels_) {
            int size = 0;
            kolsSynthesisFilterGetSize_PQMF_MP3_32f(&size);
            channel.floatState.resize(static_cast<size_t>(size));
            kolsSynthesisFilterInit_PQMF_MP3_32f(&channel.floatBank, channel.floatState.data());
        }
    }

    void run(ByteReader& stream);

private:
    struct Found {
        Header header;
        size_t length;
    };
    // `locked` is the kind of the frames found so far, null off sync.
    std::optional<Found> frameAt(std::span<const uint8_t> window, const Header* locked);
    std::optional<size_t> frameLength(std::span<const uint8_t> window, const Header& header);
    bool confirmsFreeFormat(std::span<const uint8_t> window, const Header& header, size_t slot) const;
    // Whether the frame is an Info frame, which holds no sound; it sets the trimming that its tag asks for.
    bool takeInfoFrame(std::span<const uint8_t> frame, const Header& header);
    // A reason when the frame cannot be decoded.
    std::optional<std::string> decodeFrame(std::span<const uint8_t> frame, const Header& header);
    std::optional<std::string> decodeGranule(const Header& header, int granule, size_t& bit);
    void synthesize(const Header& header, int granule);

    Trimmer sink_;
    Mp3Options options_;
    bool firstFrame_ = true;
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

// A free-format frame has no length in its header: it is the distance to the next header of the same kind. Sync
// patterns occur inside frames too, so a length counts only when the next few headers stand where it puts them.
std::optional<size_t> StreamDecoder::frameLength(std::span<const uint8_t> window, const Header& header) {
    const size_t padding = header.fields.paddingBit;
    if (header.bitRate != 0) return header.slotBytes() + padding;
    if (freeFormatSlot_ == 0) {
        for (size_t next = header.headerBytes + header.sideInfoBytes; next + 4 <= window.size(); ++next) {
            const auto following = readHeader(window, next);
            if (following && sameKind(*following, header) && confirmsFreeFormat(window, header, next - padding)) {
                freeFormatSlot_ = next - padding;
                break;
            }
        }
        if (freeFormatSlot_ == 0) return std::nullopt;
    }
    return freeFormatSlot_ + padding;
}

bool StreamDecoder::confirmsFreeFormat(std::span<const uint8_t> window, const Header& header, size_t slot) const {
    size_t at = slot + header.fields.paddingBit;
    for (int confirmed = 0; confirmed < ConfirmingHeaders && at + 4 <= window.size(); ++confirmed) {
        if (tagBytes(window.subspan(at)) > 0) return true;
        const auto next = readHeader(window, at);
        if (!next || !sameKind(*next, header)) return false;
        at += slot + next->fields.paddingBit;
    }
    return true;
}

bool StreamDecoder::takeInfoFrame(std::span<const uint8_t> frame, const Header& header) {
    if (!std::exchange(firstFrame_, false) || !options_.gapless) return false;
    // The tag follows the side information as if the header had no CRC word, whether it has one or not.
    const auto info = readInfoFrame(frame, 4 + header.sideInfoBytes);
    if (!info) return false;
    if (info->encoderDelay + info->padding > 0) {
        sink_.trim(info->encoderDelay + SynthesisDelay,
                   info->padding > SynthesisDelay ? info->padding - SynthesisDelay : 0);
    }
    return true;
}

// Off sync, a header counts only where the next one, or a tag, follows the frame; in sync, the previous frame
// vouches for it.
std::optional<StreamDecoder::Found> StreamDecoder::frameAt(std::span<const uint8_t> window, const Header* locked) {
    const auto header = readHeader(window, 0);
    const auto length = header ? frameLength(window, *header) : std::nullopt;
    if (!length || (locked && !sameKind(*locked, *header)) || *length > window.size()) return std::nullopt;
    if (!locked && *length + 4 <= window.size()) {
        const auto next = readHeader(window, *length);
        if (!(next && sameKind(*next, *header)) && tagBytes(window.subspan(*length)) == 0) return std::nullopt;
    }
    return Found{*header, *length};
}

// The stream is read a window at a time. Tags stand before the first frame and after the last.
void StreamDecoder::run(ByteReader& stream) {
    Header locked{};
    bool inSync = false;
    size_t skippedFrom = SIZE_MAX;  // where the bytes without a frame began
    const auto reportSkipped = [&] {
        if (skippedFrom != SIZE_MAX && skippedFrom != 0) sink_.onDamage(skippedFrom, "no frame header");
        skippedFrom = SIZE_MAX;
    };
    bool atFrameBoundary = true;
    for (;;) {
        auto window = stream.peek(SearchBytes);
        window = window.first(std::min(window.size(), SearchBytes));
        if (window.size() < 4) break;
        const size_t tag = atFrameBoundary ? tagBytes(window) : 0;
        if (tag > 0) {
            stream.skip(tag);
            continue;
        }
        const auto found = frameAt(window, inSync ? &locked : nullptr);
        if (!found) {
            if (skippedFrom == SIZE_MAX) skippedFrom = stream.offset();
            inSync = false;
            atFrameBoundary = false;
            stream.skip(1);
            continue;
        }
        reportSkipped();
        locked = found->header;
        inSync = true;
        atFrameBoundary = true;
        const auto frame = window.first(found->length);
        if (!takeInfoFrame(frame, found->header)) {
            if (const auto reason = decodeFrame(frame, found->header)) sink_.onDamage(stream.offset(), *reason);
        }
        stream.skip(found->length);
    }
    // A few bytes at the end are no frame worth a warning.
    if (stream.offset() + stream.peek(SearchBytes).size() - std::min(skippedFrom, stream.offset()) < 4) {
        skippedFrom = SIZE_MAX;
    }
    reportSkipped();
    sink_.finish();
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
            if (!options_.floatSynthesis) {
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

void decodeMp3With(ByteReader& stream, FrameSink& sink, const Mp3Options& options) {
    StreamDecoder(sink, options).run(stream);
}

void decodeMp3(ByteReader& stream, FrameSink& sink) { decodeMp3With(stream, sink, {}); }

void decodeMp3Untrimmed(ByteReader& stream, FrameSink& sink) { decodeMp3With(stream, sink, {.gapless = false}); }

void decodeMp3WithFloatSynthesis(ByteReader& stream, FrameSink& sink) {
    decodeMp3With(stream, sink, {.floatSynthesis = true});
}

}  // namespace examples
