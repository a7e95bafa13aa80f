/*
 * Prints a movie's user data atom, and the camera's own atoms found in it, as labelled lines of a
 * text dump. RenderUserDataAtom matches a generic atom against a list of concrete types and hands
 * the typed atom to an overload of Render. Atoms that carry one plain payload share a template,
 * which takes banner, label and formatting function from a table keyed by type code, while
 * firmware, tags and the container have overloads of their own.
 */
#include <algorithm>

#include "movie/atoms/user_data.h"
#include "movie/dump/rendering.h"

namespace ZARN::Movie {
namespace {

/// The rows begin on the label's line, and without any the line is not ended.
void AsHexRows(const Page& page, std::string_view label, const Bytes& payload) {
    page.Label(label);
    page.Rows(payload.size(), kBytesInRow, [&](uint64_t i) { return Hex(payload[i]) + " "; });
}

void AsText(const Page& page, std::string_view label, const Bytes& payload) {
    page.Line(label, TextOf(payload));
}

// An empty payload prints an empty value: taking a substring at position 0 is valid even for an
// empty string.
void AsFirstCharacter(const Page& page, std::string_view label, const Bytes& payload) {
    page.Line(label, Characters(payload).substr(0, 1));
}

void AsSize(const Page& page, std::string_view label, const Bytes& payload) {
    page.Line(label, Unsigned(payload.size()) + " bytes of binary data");
}

// One row of the table below: `banner` heads the atom's block, `label` precedes the value, and
// `render` is a plain function pointer so that the table can be constant.
struct PayloadForm {
    FourCC type;
    std::string_view banner;
    std::string_view label;
    void (*render)(const Page& page, std::string_view label, const Bytes& payload);
};

// Type codes are compared exactly, so the two spellings of the lens code need a row each. The code
// of the field of view ends in a zero byte, written out to make four characters.
constexpr std::array<PayloadForm, 9> kPayloadForms = {{
    {"KTLM"_cc, "KTLMAtom", "KTLM: ", AsSize},
    {"CAME"_cc, "CAMEAtom", "Camera ID: ", AsHexRows},
    {"SETT"_cc, "SETTAtom", "Camera Settings: ", AsHexRows},
    {"Lens"_cc, "LENSAtom", "Lens Vendor: ", AsFirstCharacter},
    {"LENS"_cc, "LENSAtom", "Lens Vendor: ", AsFirstCharacter},
    {"FOV\0"_cc, "FOVAtom", "FOV: ", AsText},
    {"QRID"_cc, "QRIDAtom", "QRID: ", AsText},
    {"QSID"_cc, "QSIDAtom", "QSID: ", AsText},
    {"MUID"_cc, "MUIDAtom", "MUID: ", AsHexRows},
}};

template <FourCC kType>
void Render(const Page& outer, const PayloadAtomOf<kType>& atom) {
    // The lookup runs at compile time. A type without a row would dereference the end of the
    // table, which no constant expression may do, so a new payload atom without a row does not
    // compile.
    constexpr PayloadForm kForm = *std::ranges::find(kPayloadForms, kType, &PayloadForm::type);
    AtomBlock(outer, kForm.banner, atom,
              [&](const Page& page) { kForm.render(page, kForm.label, atom.Data); });
}

void Render(const Page& outer, const KavriFirmwareAtom& atom) {
    AtomBlock(outer, "FIRMAtom", atom,
              [&](const Page& page) { page.Line("FirmwareVersion: ", atom.FirmwareVersion); });
}

void Render(const Page& outer, const KavriKeymarkTagAtom& atom) {
    AtomBlock(outer, "Keymark Tags", atom, [&](const Page& page) {
        page.Line("COUNT: ", Unsigned(atom.Count));
        for (const uint32_t tag : atom.TagsInUse()) {
            // Tags are split as thousandths of a second: 61005 gives "61.005". Without the padding
            // it would read "61.5".
            const std::string seconds =
                Unsigned(tag / 1000) + "." + Padded(Unsigned(tag % 1000), 3);
            if (page.IsString()) {
                page.Deeper().Line("TAG: ", seconds + " sec");
            } else {
                page.AtMargin().Line("TAG: ", seconds + " sec ");
            }
        }
    });
}

void Render(const Page& page, const UserDataAtom& atom) {
    ContainerBlock(page, "UserData", atom, atom.Firmware, atom.KTLM, atom.CameraID,
                   atom.CameraSettings, atom.CameraLens, atom.CameraLens2, atom.CameraFOV,
                   atom.CameraQRID, atom.CameraQSID, atom.KeymarkTags, atom.MediaUniqueId,
                   atom.OtherAtoms);
}

}  // namespace

// Each type listed here must fit an overload of Render above, or the generic lambda does not
// compile.
bool RenderUserDataAtom(const Page& page, const QuickTimeAtom& atom) {
    return RenderAsOneOf<UserDataAtom, KavriFirmwareAtom, KavriKTLMAtom, KavriCameraIDAtom,
                         KavriCameraSettingsAtom, KavriCameraLensAtom, KavriCameraLens2Atom,
                         KavriCameraFOVAtom, KavriCameraQRIDAtom, KavriCameraQSIDAtom,
                         KavriKeymarkTagAtom, KavriMediaUniqueIdAtom>(
        atom, [&](const auto& own) { Render(page, own); });
}

}  // namespace ZARN::Movie
