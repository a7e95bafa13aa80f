// The headers that stand first in a media information atom.
#pragma once

#include <optional>

#include "movie/atoms/atom.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

// The starting `GraphicsMode` of both `vmhd` and `gmin`.
constexpr uint16_t kDitherCopyMode = 0x40;
constexpr Color16 kMidGrey = {0x8000, 0x8000, 0x8000};

// Starts with flags {0, 0, 1}, unlike the sound and base headers, whose flags start at 0.
class VideoMediaInformationHeaderAtom final : public QuickTimeAtomStandardToFlags {
public:
    VideoMediaInformationHeaderAtom() : QuickTimeAtomStandardToFlags("vmhd"_cc, 1) {}

    uint16_t GraphicsMode = kDitherCopyMode;
    Color16 OpColor = kMidGrey;

private:
    void Transfer(AtomStream& stream) override;
};

class SoundMediaInformationHeaderAtom final : public QuickTimeAtomStandardToFlags {
public:
    SoundMediaInformationHeaderAtom() : QuickTimeAtomStandardToFlags("smhd"_cc) {}

    // Signed, in steps of 1/256: 256 is 1.0 and -128 is -0.5.
    int16_t Balance = 0;  ///< 8.8.
    uint16_t Reserved = 0;

private:
    void Transfer(AtomStream& stream) override;
};

// Holds the fields of the video header followed by those of the sound header.
class BaseMediaInfoAtom final : public QuickTimeAtomStandardToFlags {
public:
    BaseMediaInfoAtom() : QuickTimeAtomStandardToFlags("gmin"_cc) {}

    uint16_t GraphicsMode = kDitherCopyMode;
    Color16 OpColor = kMidGrey;
    int16_t Balance = 0;  ///< 8.8.
    uint16_t Reserved = 0;

private:
    void Transfer(AtomStream& stream) override;
};

/// How a player draws the timecode.
class TimeCodeMediaInformationAtom final : public QuickTimeAtomStandardToFlags {
public:
    TimeCodeMediaInformationAtom() : QuickTimeAtomStandardToFlags("tcmi"_cc, 1) {}

    uint16_t TextFont = 21;
    uint16_t TextFace = 0;
    uint16_t TextSize = 10;
    // Held as a field and not skipped, so a value that was read is written back.
    uint16_t Reserved = 0;
    Color16 TextColor = {};
    Color16 BackgroundColor = {0xFFFF, 0xFFFF, 0xFFFF};
    /// A count byte, then the characters. It is written up to its first zero byte.
    std::string FontName = "\7Courier";

private:
    void Transfer(AtomStream& stream) override;
};

// The `tcmi` atom must be the first child: it is parsed where the payload starts, and another type
// there, or an empty payload, makes the parse fail as `Malformed`.
class TimeCodeMediaHandlerAtom final : public ModelledAtom {
public:
    TimeCodeMediaHandlerAtom() : ModelledAtom("tmcd"_cc) {}

    TimeCodeMediaInformationAtom TimeCodeMediaInformation;

private:
    void Transfer(AtomStream& stream) override;
};

// Opens with `gmin`, which must be there. Children other than `gmin` and the first `tmcd` are not
// kept, so they are gone when the atom is written again.
class BaseMediaInformationHeaderAtom final : public ModelledAtom {
public:
    BaseMediaInformationHeaderAtom() : ModelledAtom("gmhd"_cc) {}

    BaseMediaInfoAtom BaseMediaInfo;
    // Emptied at the start of its read, so an atom that is parsed again does not keep an earlier
    // handler.
    std::optional<TimeCodeMediaHandlerAtom> TimeCodeMediaHandler;

private:
    void Transfer(AtomStream& stream) override;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
