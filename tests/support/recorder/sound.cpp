/*
 * Synthesizes steady sine tones and writes them into a movie, either as a stereo AAC track or as
 * four-channel PCM with a spatial layout. Both recorders add their track first, then step through
 * the timeline and compute each stretch from its absolute frame number. The AAC path sends its
 * blocks through one encoder that lives for the whole recording, while the PCM path writes the
 * bytes as they are. Finishing the movie is left to the caller.
 */
#include "support/recorder/sound.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <vo-aacenc/cmnMemory.h>
#include <vo-aacenc/voAAC.h>

namespace ZARN::Testing {
namespace {

/// Interleaved 16-bit samples, each channel at its own pitch.
std::vector<uint8_t> Tones(size_t first, size_t frames, size_t channels) {
    std::vector<uint8_t> bytes;
    for (size_t frame = first; frame < first + frames; ++frame) {
        for (size_t channel = 0; channel < channels; ++channel) {
            // The phase comes from the absolute frame, so blocks made by separate calls join
            // without a jump. Channel 0 sounds at 220 Hz, channel 1 at 330 Hz and channel 3 at 550
            // Hz.
            const double cycles = static_cast<double>(110 * (channel + 2) * frame) / kSampleRate;
            const auto value = static_cast<int>(3000 * std::sin(2 * std::numbers::pi * cycles));
            bytes.push_back(static_cast<uint8_t>(value));
            // The low byte goes first: -2 is stored as 0xFE, 0xFF.
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return bytes;
}

class AacEncoder {
public:
    static constexpr size_t kBlockFrames = 1024;
    static constexpr short kChannels = 2;

    AacEncoder() {
        voGetAACEncAPI(&api);
        VO_CODEC_INIT_USERDATA user{.memflag = VO_IMF_USERMEMOPERATOR, .memData = &memory};
        // `adtsUsed` stays zero, so the coded blocks come without ADTS headers.
        AACENC_PARAM parameters{
            .sampleRate = kSampleRate, .bitRate = 96000, .nChannels = kChannels};
        Check(api.Init(&handle, VO_AUDIO_CodingAAC, &user));
        Check(api.SetParam(handle, VO_PID_AAC_ENCPARAM, &parameters));
    }

    ~AacEncoder() { api.Uninit(handle); }

    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    std::vector<uint8_t> Encode(std::vector<uint8_t> block) {
        // As large as the PCM, 4096 bytes for 1024 stereo frames, where a block at 96 kbit/s
        // averages 256. The encoder then sets `Length` to what it wrote.
        std::vector<uint8_t> coded(block.size());
        VO_CODECBUFFER input{.Buffer = block.data(), .Length = static_cast<VO_U32>(block.size())};
        VO_CODECBUFFER output{.Buffer = coded.data(), .Length = static_cast<VO_U32>(coded.size())};
        VO_AUDIO_OUTPUTINFO info{};
        Check(api.SetInputData(handle, &input));
        Check(api.GetOutputData(handle, &output, &info));
        coded.resize(output.Length);
        return coded;
    }

private:
    static void Check(VO_U32 result) {
        if (result != VO_ERR_NONE) throw std::runtime_error("The AAC encoder failed");
    }

    // The encoder allocates and frees through this table until `Uninit`, so it must live as long
    // as the handle.
    VO_MEM_OPERATOR memory{.Alloc = cmnMemAlloc,
                           .Free = cmnMemFree,
                           .Set = cmnMemSet,
                           .Copy = cmnMemCopy,
                           .Check = cmnMemCheck};
    VO_AUDIO_CODECAPI api{};
    VO_HANDLE handle = nullptr;
};

}  // namespace

void RecordAac(Movie::Muxer& muxer, size_t frames) {
    constexpr uint8_t kLowComplexity48kStereo[] = {0x11, 0x90};
    constexpr size_t kBlock = AacEncoder::kBlockFrames;
    const size_t track = muxer.AddTrack(
        Movie::AacTrackFormat(kSampleRate, AacEncoder::kChannels, kLowComplexity48kStereo));
    AacEncoder encoder;
    // Only whole blocks are coded: 2500 frames give two blocks, and the last 452 are dropped.
    for (size_t first = 0; first + kBlock <= frames; first += kBlock) {
        muxer.WriteSample(track, encoder.Encode(Tones(first, kBlock, AacEncoder::kChannels)),
                          {static_cast<int64_t>(first), kBlock});
    }
}

void RecordSpatialPcm(Movie::Muxer& muxer, size_t frames) {
    constexpr uint16_t kChannels = 4;
    // Version and type; first order; ACN and SN3D; four channels, and their map.
    const std::vector<uint8_t> layout = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0,
                                         0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    const size_t track = muxer.AddTrack(Movie::PcmTrackFormat(
        {.sampleRate = kSampleRate, .channels = kChannels, .spatialLayout = layout}));
    constexpr size_t kChunk = kSampleRate / 10;
    for (size_t first = 0; first < frames; first += kChunk) {
        // The last chunk may be short: 10000 frames are written as 4800, 4800 and 400.
        muxer.WriteSample(track, Tones(first, std::min(kChunk, frames - first), kChannels),
                          {static_cast<int64_t>(first)});
    }
}

}  // namespace ZARN::Testing
