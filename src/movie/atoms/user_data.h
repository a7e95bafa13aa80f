// The movie's user data, and the atoms that the camera puts there.
#pragma once

#include <optional>

#include "movie/atoms/atom.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

/// A telemetry stream in one block.
using KavriKTLMAtom = PayloadAtomOf<"KTLM"_cc>;
using KavriCameraIDAtom = PayloadAtomOf<"CAME"_cc>;
/// Big-endian words of 32 bits.
using KavriCameraSettingsAtom = PayloadAtomOf<"SETT"_cc>;
// The first byte names the lens's vendor.
using KavriCameraLensAtom = PayloadAtomOf<"Lens"_cc>;
using KavriCameraLens2Atom = PayloadAtomOf<"LENS"_cc>;
// Texts: the field of view, the recording's identifier and the session's.
using KavriCameraFOVAtom = PayloadAtomOf<"FOV\0"_cc>;
using KavriCameraQRIDAtom = PayloadAtomOf<"QRID"_cc>;
using KavriCameraQSIDAtom = PayloadAtomOf<"QSID"_cc>;
using KavriMediaUniqueIdAtom = PayloadAtomOf<"MUID"_cc>;

class KavriFirmwareAtom final : public ModelledAtom {
public:
    KavriFirmwareAtom() : ModelledAtom("FIRM"_cc) {}

    std::string FirmwareVersion;

private:
    void Transfer(AtomStream& stream) override;
};

/// The moments that the user marked while recording. It is always written with all of its slots,
/// and read when it has at least those in use.
class KavriKeymarkTagAtom final : public ModelledAtom {
public:
    static constexpr uint32_t kSlots = 100;

    KavriKeymarkTagAtom() : ModelledAtom("QMRK"_cc) {}

    std::span<const uint32_t> TagsInUse() const;

    uint32_t Count = 0;
    std::array<uint32_t, kSlots> Tags = {};  ///< Milliseconds.

private:
    void Transfer(AtomStream& stream) override;
};

/// Of two camera atoms of one type the last is kept.
class UserDataAtom final : public ModelledAtom {
public:
    UserDataAtom() : ModelledAtom("udta"_cc) {}

    std::optional<KavriFirmwareAtom> Firmware;
    std::optional<KavriKTLMAtom> KTLM;
    std::optional<KavriCameraIDAtom> CameraID;
    std::optional<KavriCameraSettingsAtom> CameraSettings;
    std::optional<KavriCameraLensAtom> CameraLens;
    std::optional<KavriCameraLens2Atom> CameraLens2;
    std::optional<KavriCameraFOVAtom> CameraFOV;
    std::optional<KavriCameraQRIDAtom> CameraQRID;
    std::optional<KavriCameraQSIDAtom> CameraQSID;
    std::optional<KavriKeymarkTagAtom> KeymarkTags;
    std::optional<KavriMediaUniqueIdAtom> MediaUniqueId;
    UnparsedAtoms OtherAtoms;

private:
    void Transfer(AtomStream& stream) override;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
