/*
 * Turns 16-bit samples into raw bytes or a WAV file and back. Writing puts a 44-byte header in
 * front of the raw samples; reading finds the format and data chunks by name and checks the format
 * before taking numbers out of it. numberAt does no bounds check of its own, so its callers make
 * sure that the bytes are there.
 */
#include "common/audio.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace examples {
namespace {

using ByteView = std::span<const uint8_t>;

constexpr uint32_t FormatPcm = 1;
constexpr uint32_t FormatExtensible = 0xFFFE;
constexpr size_t RiffHeaderBytes = 12;
constexpr size_t ChunkHeaderBytes = 8;
constexpr size_t FormatBytes = 16;

// Appends the low nBytes of value, lowest first, and drops the rest: 44100 in four bytes becomes
// 44 AC 00 00 in hex.
void put(Bytes& out, size_t value, int nBytes) {
    for (int i = 0; i < nBytes; ++i) out.push_back(static_cast<uint8_t>(value >> 8 * i));
}

void put(Bytes& out, std::string_view text) {
    for (const char letter : text) out.push_back(letter);
}

uint32_t numberAt(ByteView bytes, size_t at, int nBytes) {
    uint32_t value = 0;
    for (int i = 0; i < nBytes; ++i) value |= uint32_t{bytes[at + i]} << 8 * i;
    return value;
}

// A chunk that claims more than the file holds ends with the file: writers to a pipe cannot know the length.
ByteView findChunk(ByteView file, std::string_view name) {
    for (size_t at = RiffHeaderBytes; at + ChunkHeaderBytes <= file.size();) {
        const ByteView rest = file.subspan(at + ChunkHeaderBytes);
        const size_t size = std::min<size_t>(numberAt(file, at + 4, 4), rest.size());
        if (textAt(file, at, name)) return rest.first(size);
        // Chunks are padded to an even length, which their size field leaves out: a chunk of 5
        // bytes moves the search on by 8 + 5 + 1 = 14.
        at += ChunkHeaderBytes + size + size % 2;
    }
    throw std::runtime_error("the WAV file is incomplete");
}

bool isPcm16(ByteView format) {
    constexpr size_t SubFormatAt = 24;
    if (format.size() < FormatBytes) return false;
    // The extensible form keeps the real format code in the first two bytes of its sub-format, so
    // those must be present before they are read.
    const bool extended = numberAt(format, 0, 2) == FormatExtensible && format.size() >= SubFormatAt + 2;
    return numberAt(format, extended ? SubFormatAt : 0, 2) == FormatPcm && numberAt(format, 14, 2) == 16;
}

}  // namespace

Bytes toRaw(std::span<const int16_t> samples) {
    const auto* const bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return {bytes, bytes + samples.size_bytes()};
}

std::vector<int16_t> fromRaw(ByteView bytes) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(numberAt(bytes, 2 * i, 2));
    return samples;
}

Bytes toWav(const Audio& audio) {
    const Bytes data = toRaw(audio.samples);
    Bytes file = wavHeader(audio.sampleRate, audio.channels, data.size());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes wavHeader(int sampleRate, int channels, size_t dataBytes) {
    constexpr size_t HeaderBytes = RiffHeaderBytes + 2 * ChunkHeaderBytes + FormatBytes;
    // The RIFF size leaves out the first 8 bytes, so it is 36 + dataBytes; this bound keeps both
    // size fields within 32 bits.
    if (dataBytes > UINT32_MAX - HeaderBytes) throw std::runtime_error("the sound is too long for a WAV file");
    const size_t frameBytes = 2 * channels;

    Bytes header;
    put(header, "RIFF");
    put(header, HeaderBytes - ChunkHeaderBytes + dataBytes, 4);
    put(header, "WAVEfmt ");
    put(header, FormatBytes, 4);
    put(header, FormatPcm, 2);
    put(header, channels, 2);
    put(header, sampleRate, 4);
    put(header, sampleRate * frameBytes, 4);
    put(header, frameBytes, 2);
    put(header, 16, 2);
    put(header, "data");
    put(header, dataBytes, 4);
    return header;
}

Audio fromWav(ByteView file) {
    if (!textAt(file, 0, "RIFF") || !textAt(file, 8, "WAVE")) throw std::runtime_error("the input is not a WAV file");
    const ByteView format = findChunk(file, "fmt ");
    if (!isPcm16(format)) throw std::runtime_error("the WAV file does not hold 16-bit PCM");

    Audio audio{.sampleRate = static_cast<int>(numberAt(format, 4, 4)),
                .channels = static_cast<int>(numberAt(format, 2, 2)),
                .samples = fromRaw(findChunk(file, "data"))};
    // Must come before samplesPerChannel(), which divides by the channel count.
    if (audio.channels == 0) throw std::runtime_error("the WAV file has no channels");
    // Cuts off an incomplete last frame: 7 stereo samples become 3 per channel, 6 in all.
    audio.samples.resize(audio.samplesPerChannel() * audio.channels);
    return audio;
}

}  // namespace examples
