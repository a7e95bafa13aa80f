#pragma once

#include <optional>

#include "movie/atoms/sample_description.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

/// The descriptors of an MPEG-4 sound stream.
using GenericSoundCompressionAtom = PayloadAtomOf<"esds"_cc, TypeCheck::Any>;
/// Marks sound as spatial, and lays out its channels.
using SA3DAtom = PayloadAtomOf<"SA3D"_cc, TypeCheck::Any>;

/// As the builders write it into `enda`. Other writers put 0 there for big-endian.
enum class ByteOrder : uint16_t { Little = 1, Big = 2 };

class FormatAtom final : public ModelledAtom {
public:
    FormatAtom() : ModelledAtom("frma"_cc, TypeCheck::Any) {}

    FourCC DataFormat = "twos"_cc;

private:
    void Transfer(AtomStream& stream) override;
};

class EndianAtom final : public ModelledAtom {
public:
    explicit EndianAtom(uint16_t endian = 1)
        : ModelledAtom("enda"_cc, TypeCheck::Any), Endian(endian) {}

    uint16_t Endian;  ///< 1 is little-endian.

private:
    void Transfer(AtomStream& stream) override;
};

class WaveAtom final : public ModelledAtom {
public:
    WaveAtom() : ModelledAtom("wave"_cc, TypeCheck::Any) {}

    FormatAtom Format;
    std::optional<EndianAtom> Endian;
    std::optional<GenericSoundCompressionAtom> SoundCompression;
    UnparsedAtoms OtherAtoms;
    /// The atom of type 0 that ends the list.
    std::optional<UnparsedAtom> Terminator;

private:
    void Transfer(AtomStream& stream) override;
};

/// Holds the fields of versions 1 and 2, and reads and writes those of its own version. A later
/// version does not parse.
class SoundSampleDescription final : public SampleDescriptionOD {
public:
    /// The compression ID of a format whose packets differ in size.
    static constexpr int16_t kVariableCompression = -2;

    bool IsPcm() const;
    uint32_t GetChannelCount() const;
    /// Frames a second; 0 when the rate does not fit the field of versions 0 and 1.
    uint32_t GetSampleRate() const;
    /// Sets the field of versions 0 and 1.
    void SetSampleRate(uint32_t rate) {
        SampleRate = rate <= kLargestWhole16_16 ? rate * kOne16_16 : 0;
    }
    /// The bytes of one frame of all channels; 0 when the description does not tell.
    uint32_t GetBytesPerFrame() const;
    /// The `esds`, wherever it is kept, or null.
    const PayloadAtom* FindSoundCompression() const;

    uint16_t Version = 1;
    uint16_t RevisionLevel = 0;
    FourCC Vendor = 0;
    uint16_t NumberOfChannels = 2;
    uint16_t SampleSize = 16;  ///< Bits.
    int16_t CompressionID = 0;
    uint16_t PacketSize = 0;
    uint32_t SampleRate = 0;  ///< 16.16.

    // Version 1.
    uint32_t SamplesPerPacket = 1;
    uint32_t BytesPerPacket = 0;
    uint32_t BytesPerFrame = 0;
    uint32_t BytesPerSample = 2;

    // Version 2.
    uint32_t SizeOfStructOnly = 0;
    double AudioSampleRate = 0;
    uint32_t NumAudioChannels = 2;
    uint32_t Always7F000000 = 0x7F000000;
    uint32_t ConstBitsPerChannel = 0;
    uint32_t FormatSpecificFlags = 0;
    uint32_t ConstBytesPerAudioPacket = 0;
    uint32_t ConstLPCMFramesPerAudioPacket = 0;

    std::optional<WaveAtom> Wave;
    /// A parse puts this one among the other atoms.
    std::optional<GenericSoundCompressionAtom> SoundCompression;
    std::optional<SA3DAtom> SA3D;
    UnparsedAtoms OtherAtoms;

private:
    void Transfer(AtomStream& stream) override;
};

/// Copies the `SA3D` atom of the first entry. `NotApplicable` when that is no sound description,
/// `Missing` when it has none.
[[nodiscard]] AtomResult CopySoundDescriptionSA3D(const SampleDescriptionAtom& descriptions,
                                                  SA3DAtom& out);

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
