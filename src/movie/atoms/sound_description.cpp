/*
 * Reads and writes sound descriptions with the atoms nested in them, and works out channels, rate
 * and frame size from them. The version decides which fields are transferred and which of them the
 * getters use. The sample table relies on the PCM test and the frame size to find frames.
 */
#include "movie/atoms/sound_description.h"

#include <algorithm>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

struct PcmFormat {
    FourCC format;
    uint16_t bits;  // 0 where the description's sample size tells
};

// A format that is not listed is not PCM, and has a frame size only if a version 1 description
// states one.
constexpr std::array<PcmFormat, 7> kPcmFormats = {{
    {"sowt"_cc, 0},
    {"twos"_cc, 0},
    {"lpcm"_cc, 0},
    {"in24"_cc, 24},
    {"in32"_cc, 32},
    {"fl32"_cc, 32},
    {"fl64"_cc, 64},
}};

const PcmFormat* FindPcmFormat(FourCC format) {
    const auto* found = std::ranges::find(kPcmFormats, format, &PcmFormat::format);
    return found == kPcmFormats.end() ? nullptr : found;
}

}  // namespace

void FormatAtom::Transfer(AtomStream& stream) {
    stream.Fields(DataFormat);
}

void EndianAtom::Transfer(AtomStream& stream) {
    stream.Fields(Endian);
}

void WaveAtom::Transfer(AtomStream& stream) {
    stream.Last(Format);
    stream.LastOrKept(Endian);
    stream.LastOrKept(SoundCompression);
    // The terminator is taken out before the others are gathered, and written after them because
    // it ends the list.
    if (stream.Reading()) stream.First(Terminator);
    stream.Others(OtherAtoms);
    if (!stream.Reading()) stream.First(Terminator);
}

void SoundSampleDescription::Transfer(AtomStream& stream) {
    stream.Fields(Version, RevisionLevel, Vendor, NumberOfChannels, SampleSize, CompressionID,
                  PacketSize, SampleRate);
    if (stream.Reading()) stream.Require(Version <= 2);
    if (Version == 1) {
        stream.Fields(SamplesPerPacket, BytesPerPacket, BytesPerFrame, BytesPerSample);
    } else if (Version == 2) {
        stream.Fields(SizeOfStructOnly, AudioSampleRate, NumAudioChannels, Always7F000000,
                      ConstBitsPerChannel, FormatSpecificFlags, ConstBytesPerAudioPacket,
                      ConstLPCMFramesPerAudioPacket);
    }

    stream.Last(Wave);
    stream.Reading() ? SoundCompression.reset() : stream.Last(SoundCompression);
    stream.LastOrKept(SA3D);
    stream.Others(OtherAtoms);
}

bool SoundSampleDescription::IsPcm() const {
    return FindPcmFormat(DataFormat) != nullptr;
}

uint32_t SoundSampleDescription::GetChannelCount() const {
    return Version == 2 ? NumAudioChannels : NumberOfChannels;
}

uint32_t SoundSampleDescription::GetSampleRate() const {
    // 48,000 is held as 3,145,728,000, and the division gives it back. Version 2 has a
    // floating-point rate, which is rounded down and capped at 32 bits.
    if (Version != 2) return SampleRate / kOne16_16;
    return static_cast<uint32_t>(std::min(ToTicks(AudioSampleRate, 1, Rounding::Down), kMax32));
}

uint32_t SoundSampleDescription::GetBytesPerFrame() const {
    // A size stated by version 1 goes before the format, so it serves compressed sound too.
    if (Version == 1 && BytesPerFrame != 0) return BytesPerFrame;
    const PcmFormat* pcm = FindPcmFormat(DataFormat);
    if (!pcm) return 0;
    // A description may say 0 frames a packet; it is then divided by 1.
    if (Version == 2) return ConstBytesPerAudioPacket / std::max(ConstLPCMFramesPerAudioPacket, 1U);
    // Bits are rounded up to whole bytes for each channel: 2 channels of 20 bits take 2 * 3 = 6
    // bytes.
    return NumberOfChannels * (((pcm->bits ? pcm->bits : SampleSize) + 7U) / 8);
}

const PayloadAtom* SoundSampleDescription::FindSoundCompression() const {
    if (SoundCompression) return &*SoundCompression;
    // After a parse the `esds` of the description itself is found here, and still goes before the
    // one in `Wave`.
    if (const auto raw = OtherAtoms.find("esds"_cc); raw != OtherAtoms.end()) return &raw->second;
    return Wave && Wave->SoundCompression ? &*Wave->SoundCompression : nullptr;
}

AtomResult CopySoundDescriptionSA3D(const SampleDescriptionAtom& descriptions, SA3DAtom& out) {
    const auto* sound = descriptions.First<SoundSampleDescription>();
    // `out` is written only on success.
    if (!sound) return AtomResult::NotApplicable;
    if (!sound->SA3D) return AtomResult::Missing;
    out = *sound->SA3D;
    return AtomResult::Success;
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
