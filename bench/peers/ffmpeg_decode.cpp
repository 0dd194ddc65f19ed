// FFmpeg's MP3 and AAC decoders, in float and in fixed point, each followed by the step to 16-bit samples.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>

#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Splits a stream into the packets of its frames, outside the timing.
std::vector<std::vector<uint8_t>> packetsOf(const std::vector<uint8_t>& stream, AVCodecID codec) {
    AVCodecParserContext* const parser = av_parser_init(codec);
    // The parser call requires a codec context, but no decoder has to be opened in it.
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    std::vector<std::vector<uint8_t>> packets;
    const uint8_t* data = stream.data();
    int left = static_cast<int>(stream.size());
    // The parser holds back the last frame until it knows that the input has ended. When the bytes
    // run out, the loop therefore makes one more call with a length of 0, which releases that
    // frame, and then stops.
    for (bool flushing = false;;) {
        uint8_t* packet = nullptr;
        int size = 0;
        const int used =
            av_parser_parse2(parser, context, &packet, &size, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        // A size of 0 means that no frame is complete yet. The bytes are copied because the parser
        // owns its output buffer and may reuse it on the next call.
        if (size > 0) packets.emplace_back(packet, packet + size);
        if (left == 0) {
            if (flushing) break;
            flushing = true;
        }
    }
    avcodec_free_context(&context);
    av_parser_close(parser);
    return packets;
}

// Turns one planar frame into interleaved 16-bit samples, so that the decoders end in the same
// format whatever they produce.
void toSamples(const AVFrame* frame, int16_t* dst) {
    const int channels = frame->ch_layout.nb_channels;
    for (int k = 0; k < channels; ++k) {
        for (int n = 0; n < frame->nb_samples; ++n) {
            int32_t value = 0;
            switch (frame->format) {
                case AV_SAMPLE_FMT_FLTP:
                    // Full scale is 1.0 here, so 0.5 becomes 16384, while 1.0 becomes 32768 and
                    // needs the clamp below.
                    value = static_cast<int32_t>(std::lrint(reinterpret_cast<const float*>(frame->data[k])[n] * 32768));
                    break;
                // The upper 16 bits are kept without rounding: 0x00030000 becomes 3.
                case AV_SAMPLE_FMT_S32P: value = reinterpret_cast<const int32_t*>(frame->data[k])[n] >> 16; break;
                // Any other format is read as planar 16-bit, so a decoder with yet another output
                // format needs its own case.
                default: value = reinterpret_cast<const int16_t*>(frame->data[k])[n];
            }
            // Channels alternate in the output: with two channels, sample 3 of channel 1 lands at
            // index 7.
            dst[n * channels + k] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
        }
    }
}

void decode(benchmark::State& state, const char* decoderName, const std::vector<uint8_t>& stream, AVCodecID codec) {
    const auto packets = packetsOf(stream, codec);
    const AVCodec* const decoder = avcodec_find_decoder_by_name(decoderName);
    // Not every FFmpeg build contains each decoder. The return comes before the packet and frame
    // are allocated, so nothing is left to free.
    if (decoder == nullptr) {
        state.SkipWithError("no such decoder");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Room for 2048 samples in each of 8 channels; toSamples does not check the size itself.
    std::vector<int16_t> pcm(8 * 2048);
    int frames = 0;
    for (auto _ : state) {
        // A new context per iteration keeps overlap and bit reservoir data of the previous pass
        // out of this one. Its opening and closing are timed.
        AVCodecContext* context = avcodec_alloc_context3(decoder);
        avcodec_open2(context, decoder, nullptr);
        frames = 0;
        for (const auto& bytes : packets) {
            // The packet merely borrows the bytes, so packets must stay unchanged during the loop.
            // The cast is needed because AVPacket has a non-const pointer.
            packet->data = const_cast<uint8_t*>(bytes.data());
            packet->size = static_cast<int>(bytes.size());
            if (avcodec_send_packet(context, packet) < 0) continue;
            // A packet need not yield exactly one frame, so frames are fetched until the decoder
            // has none ready.
            while (avcodec_receive_frame(context, frame) == 0) {
                toSamples(frame, pcm.data());
                benchmark::DoNotOptimize(pcm.data());
                ++frames;
            }
        }
        avcodec_free_context(&context);
    }
    // The count is that of the last pass, as it is reset in each one, hence the multiplication.
    state.SetItemsProcessed(state.iterations() * frames);
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// The codec ID picks the parser and the name picks the decoder: the float and fixed versions share
// an ID, so a lookup by ID could not tell them apart.
const Timed timings[] = {
    {codecName("mp3-decode", "ffmpeg-float"), [](auto& s) { decode(s, "mp3float", mp3Stream(), AV_CODEC_ID_MP3); }},
    {codecName("mp3-decode", "ffmpeg-fixed"), [](auto& s) { decode(s, "mp3", mp3Stream(), AV_CODEC_ID_MP3); }},
    {codecName("aac-decode", "ffmpeg-float"), [](auto& s) { decode(s, "aac", aacStream(), AV_CODEC_ID_AAC); }},
    {codecName("aac-decode", "ffmpeg-fixed"), [](auto& s) { decode(s, "aac_fixed", aacStream(), AV_CODEC_ID_AAC); }},
};

}  // namespace
}  // namespace kolac::bench
