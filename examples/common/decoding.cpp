/*
 * Runs a decoder from the command line and takes in the frames it yields. decoderMain gives the
 * decoder a sink that opens the output at the first frame, fits later frames of a WAV file to that
 * frame's channel count and fills in the sizes at the end; a std::exception on the way removes the
 * output and gives exit code 1. Recording is the sink in memory: it stores frames as they come and
 * evens out their channels only in audio(). tagBytes works apart from both and measures a tag from
 * its first bytes.
 */
#include "common/decoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace examples {
namespace {

std::span<const uint8_t> bytesOf(std::span<const int16_t> samples) {
    return {reinterpret_cast<const uint8_t*>(samples.data()), samples.size_bytes()};
}

std::string describeDamage(size_t byteOffset, std::string_view reason) {
    return "skipped the frame at byte " + std::to_string(byteOffset) + ": " + std::string(reason);
}

// Writes the frames to the output file as they come. The file is made at the first frame, so that a stream
// without one leaves none behind.
class SoundWriter : public FrameSink {
public:
    SoundWriter(const char* program, std::string path) : program_(program), path_(std::move(path)) {}

    void onFrame(const Frame& frame) override {
        if (!file_) start(frame);
        std::span<const int16_t> samples = frame.samples;
        // Only a WAV file has a header that fixes the channel count, so raw output takes each
        // frame as it is.
        if (!raw_ && frame.channels != channels_) samples = toFileChannels(frame);
        dataBytes_ += samples.size_bytes();
        // The header itself is thrown away. The call stands before the write, so that samples
        // beyond the limit never reach the file.
        if (!raw_) wavHeader(sampleRate_, channels_, dataBytes_);  // throws when the sound outgrows the format
        file_->write(bytesOf(samples));
    }

    void onDamage(size_t byteOffset, std::string_view reason) override {
        // Until a frame decodes, a warning may belong to the stream's one line of failure.
        if (file_) {
            std::fprintf(stderr, "%s: warning: %s\n", program_, describeDamage(byteOffset, reason).c_str());
        } else if (early_.size() < MaxEarlyWarnings) {
            early_.push_back(describeDamage(byteOffset, reason));
        }
    }

    /// Whether a frame came, and the first warning before it.
    bool wroteFrames() const { return file_ != nullptr; }
    std::optional<std::string> firstWarning() const {
        return early_.empty() ? std::nullopt : std::optional(early_.front());
    }

    /// Closes the file and removes it.
    void discard() {
        // Without a frame this object has made no file, and whatever already lies at the path must
        // stay.
        if (!file_) return;
        // The writer goes first, so that the file is no longer held open when it is removed.
        file_.reset();
        std::remove(path_.c_str());
    }

    // Where the file cannot seek, the WAV header keeps the largest sizes, which readers take to mean "to the end".
    void finish() {
        // Needs an open file, so decoderMain calls finish() only after wroteFrames() has returned
        // true.
        if (!raw_) file_->overwriteStart(wavHeader(sampleRate_, channels_, dataBytes_));
        file_->close();
    }

private:
    static constexpr size_t MaxEarlyWarnings = 100;
    // The largest length that wavHeader accepts, as the header takes 44 bytes. It stands in the
    // file until finish() puts the real length there.
    static constexpr size_t UnknownDataBytes = UINT32_MAX - 44;

    void start(const Frame& frame) {
        // A frame has come, so the warnings held back no longer explain a failure and can be
        // printed as ordinary ones.
        for (const std::string& warning : early_) std::fprintf(stderr, "%s: warning: %s\n", program_, warning.c_str());
        raw_ = path_.ends_with(".pcm");
        sampleRate_ = frame.sampleRate;
        channels_ = frame.channels;
        file_ = std::make_unique<ByteWriter>(path_);
        if (!raw_) file_->write(wavHeader(sampleRate_, channels_, UnknownDataBytes));
    }

    // The result points into converted_ and holds until the next call. Mono to stereo repeats each
    // sample; stereo to mono takes the mean, rounded down: 100 and 103 give 101. The sum is an
    // int, so two loud samples cannot overflow it.
    std::span<const int16_t> toFileChannels(const Frame& frame) {
        converted_.clear();
        for (size_t i = 0; i < frame.samples.size(); i += static_cast<size_t>(frame.channels)) {
            const int16_t first = frame.samples[i];
            if (channels_ == 2) {
                converted_.insert(converted_.end(), {first, first});
            } else {
                converted_.push_back(static_cast<int16_t>((first + frame.samples[i + 1]) >> 1));
            }
        }
        return converted_;
    }

    const char* program_;
    std::string path_;
    std::unique_ptr<ByteWriter> file_;
    bool raw_ = false;
    int sampleRate_ = 0, channels_ = 0;
    size_t dataBytes_ = 0;
    std::vector<int16_t> converted_;
    std::vector<std::string> early_;
};

uint32_t littleEndianAt(std::span<const uint8_t> bytes, size_t at) {
    // The top byte is widened before the shift, because a value of 128 or more shifted by 24 would
    // not fit a signed int.
    return uint32_t{bytes[at]} | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

size_t id3v2Bytes(std::span<const uint8_t> bytes) {
    constexpr size_t HeaderBytes = 10;
    constexpr uint8_t HasFooter = 0x10;
    size_t bodyBytes = 0;
    // Each size byte carries 7 bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257, so the whole tag takes
    // 267 bytes, or 277 with a footer.
    for (const uint8_t digit : bytes.subspan(6, 4)) bodyBytes = bodyBytes << 7 | (digit & 0x7F);
    const size_t footerBytes = (bytes[5] & HasFooter) != 0 ? HeaderBytes : 0;
    return HeaderBytes + bodyBytes + footerBytes;
}

// An APE tag's header or footer: 32 bytes. The header's size counts the items and the footer.
size_t apeBytes(std::span<const uint8_t> bytes) {
    constexpr size_t RecordBytes = 32;
    constexpr uint32_t IsHeader = 1u << 29;
    if (bytes.size() < RecordBytes) return 0;
    const bool header = (littleEndianAt(bytes, 20) & IsHeader) != 0;
    // A footer met on its own counts for just its 32 bytes, since its items lie before it.
    return RecordBytes + (header ? littleEndianAt(bytes, 12) : 0);
}

// Lyrics3 ends in "LYRICSEND" (version 1), or in six decimal digits that give its length up to them and
// "LYRICS200" (version 2).
size_t lyricsBytes(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr std::string_view End1 = "LYRICSEND", End2 = "LYRICS200";
    // The search starts at 11 to pass the opening "LYRICSBEGIN".
    for (size_t at = text.find("LYRICS", 11); at != std::string_view::npos; at = text.find("LYRICS", at + 1)) {
        if (text.substr(at, End1.size()) == End1) return at + End1.size();
        if (text.substr(at, End2.size()) != End2 || at < 6) continue;
        const std::string_view digits = text.substr(at - 6, 6);
        if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) continue;
        // The words may contain the end mark too, so the digits must agree with their own
        // position: "000200" at byte 200 puts the mark at 206, and the tag ends at 215.
        if (std::stoul(std::string(digits)) == at - 6) return at + End2.size();
    }
    return 0;
}

}  // namespace

void Recording::onFrame(const Frame& frame) {
    // The first frame sets the rate for the whole recording; later rates are not looked at.
    if (frames_.empty()) sampleRate_ = frame.sampleRate;
    frames_.push_back({frame.channels, frame.samples.size()});
    samples_.insert(samples_.end(), frame.samples.begin(), frame.samples.end());
}

void Recording::onDamage(size_t byteOffset, std::string_view reason) {
    warnings_.push_back(describeDamage(byteOffset, reason));
}

// Takes the widest frame's channel count for all, and 1 if there are no frames. In a stereo result
// a mono sample is written 2 / 1 = 2 times and a stereo sample once, which keeps the interleaving.
Audio Recording::audio() const {
    Audio audio{.sampleRate = sampleRate_, .channels = 1, .samples = {}};
    for (const FrameShape& frame : frames_) audio.channels = std::max(audio.channels, frame.channels);
    auto sample = samples_.begin();
    for (const FrameShape& frame : frames_) {
        for (size_t i = 0; i < frame.sampleCount; ++i, ++sample) {
            for (int copy = 0; copy < audio.channels / frame.channels; ++copy) audio.samples.push_back(*sample);
        }
    }
    return audio;
}

int decoderMain(const char* program, const char* formatName, Decoder decode, std::span<char* const> arguments,
                const char* switches) {
    // The program's own name counts as the first of the three.
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s %sIN OUT    (OUT is a WAV file, or raw samples if it ends in .pcm)\n", program,
                     switches);
        return 1;
    }
    const std::string input = arguments[1];
    // Declared outside the try block so that the handler can still discard a half-written file.
    SoundWriter output(program, arguments[2]);
    try {
        ByteReader stream(input);
        decode(stream, output);
        if (!output.wroteFrames()) {
            const auto why = output.firstWarning();
            throw std::runtime_error(input + " holds no " + formatName + " frame that can be decoded" +
                                     (why ? " (" + *why + ")" : ""));
        }
        output.finish();
        return 0;
    } catch (const std::exception& error) {
        output.discard();
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
}

// Returns 0 where no known tag starts. The length comes from the tag's own fields or a fixed size,
// so it can exceed the bytes given, and a caller must check before skipping that far.
size_t tagBytes(std::span<const uint8_t> bytes) {
    // id3v2Bytes reads up to byte 9, hence the length check; a shorter piece falls through to 0.
    if (textAt(bytes, 0, "ID3") && bytes.size() >= 10) return id3v2Bytes(bytes);
    if (textAt(bytes, 0, "TAG")) return 128;
    if (textAt(bytes, 0, "APETAGEX")) return apeBytes(bytes);
    if (textAt(bytes, 0, "LYRICSBEGIN")) return lyricsBytes(bytes);
    return 0;
}

}  // namespace examples
