/*
 * Turns metadata tuples into encoder settings along two paths. `ColorDatabase` lays the defaults
 * file and then the override file over settings that persist between calls, while
 * `ReadViewSettings` starts from fresh values and applies the global and then the frame metadata.
 * Tuples take effect in the order they are stored. The file contents are cached between reloads,
 * but merged on each call.
 */
#include "codec/encoder/color_database.h"

#include <algorithm>
#include <fstream>

namespace ZARN::Codec {
namespace {

constexpr std::chrono::milliseconds kReloadInterval{200};
constexpr size_t kMaxFileSize = 4096;

MetadataBlock ReadColorFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    std::ifstream file(path, std::ios::binary);
    // One byte more than the limit is read to tell a full file from one too long: 4096 bytes are
    // kept, 4097 give an empty block. A file that fails to open reads 0 bytes and ends up empty
    // too.
    MetadataBlock bytes(kMaxFileSize + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes));
    const auto size = static_cast<size_t>(file.gcount());
    bytes.resize(size <= kMaxFileSize ? size : 0);
    return bytes;
}

void MergeColorSpace(ColorSpaceFlags& flags, uint32_t code, uint32_t value) {
    using enum ColorSpaceFlags;
    if (code == TupleCode("CLSY")) {
        // With both bits set, the second line wins and leaves only Bt709.
        if (value & 1) flags = (flags & ~Bt709) | Bt601;
        if (value & 2) flags = (flags & ~Bt601) | Bt709;
    } else if (code == TupleCode("CLSR")) {
        if (value & 1) flags &= ~StudioRgb;
        if (value & 2) flags |= StudioRgb;
        // A CLSR tuple, even one of 0, makes sure that a matrix is chosen.
        if (!HasAny(flags, Bt601 | Bt709)) flags |= Bt709;
    } else if (code == TupleCode("CLSF")) {
        flags = value & 1 ? flags | InterpolateChroma : flags & ~InterpolateChroma;
    }
}

/// `eyes` has bit 0 for the first eye and bit 1 for the second.
void SetActiveEyes(ViewSettings& views, uint32_t eyes) {
    // 2 gives one view, the second eye's; 3 gives two, starting at the first. 0 or a value above 3
    // counts as not given, falls back to one view and leaves `currentChannel` as it was.
    views.channelSettingsGiven = eyes >= 1 && eyes <= 3;
    views.bothChannels = eyes == 3;
    views.channelCount = eyes == 3 ? 2 : 1;
    if (views.channelSettingsGiven) views.currentChannel = eyes == 2 ? 1 : 0;
}

void MergeViewSettings(ViewSettings& views, std::span<const uint8_t> tuples) {
    for (const MetadataTuple& tuple : MetadataTuples(tuples)) {
        const uint32_t value = tuple.Word();
        switch (tuple.code) {
            case TupleCode("CACT"): SetActiveEyes(views, value); break;
            case TupleCode("CMIX"):
                // 0x00050002 selects SideBySide and ORs 5 into the parameter, so bits from an
                // earlier tuple stay; CMVL replaces it.
                views.channelMix = static_cast<ViewPacking>(value & 0xFFFF);
                views.channelMixValue |= value >> 16;
                break;
            case TupleCode("CMVL"): views.channelMixValue = static_cast<uint16_t>(value); break;
            case TupleCode("VCGP"): views.channelGap = value; break;
            case TupleCode("VCHN"):
                views.channelCount = std::clamp<uint32_t>(value, 1, ViewSettings::kMaxViews);
                views.channelSettingsGiven = true;
                break;
            default: break;
        }
    }
    // Checked after the whole block, as the cast above lets through values such as 4, which no
    // packing has.
    if (views.channelMix > ViewPacking::Interleaved) {
        views.channelMix = ViewPacking::None;
        views.channelMixValue = 0;
        views.bothChannels = false;
        views.channelCount = 1;
    }
}

/// Once the folders are known, they stay.
void ReadColorPathsForEncoder(ColorPaths& paths, const EncoderEnvironment& environment) {
    if (paths.lutPath.empty()) paths = environment.readColorPaths();
}

}  // namespace

void MergeColorDatabase(ColorSettings& settings, std::span<const uint8_t> tuples) {
    if (tuples.size() <= kTupleHeaderSize) return;
    InputSettings& input = settings.input;
    for (const MetadataTuple& tuple : MetadataTuples(tuples)) {
        const uint32_t value = tuple.Word();
        switch (tuple.code) {
            case TupleCode("IGNR"): settings.ignoreColorDatabase = value != 0; break;
            case TupleCode("PRSW"): settings.presentationWidth = value; break;
            case TupleCode("PRSH"): settings.presentationHeight = value; break;
            case TupleCode("BFMT"): input.bayerFormat = value; break;
            case TupleCode("ECRV"): input.encodeCurve = value; break;
            case TupleCode("PCRV"): input.presentationCurve = value; break;
            case TupleCode("LYUV"): input.lyuv = value != 0; break;
            case TupleCode("CV67"): input.cv67 = value != 0; break;
            // Turns both off whatever its value; a later LYUV or CV67 can turn them on again.
            case TupleCode("PRXY"): input.lyuv = input.cv67 = false; break;
            default: MergeColorSpace(input.colorSpace, tuple.code, value); break;
        }
    }
}

ViewSettings ReadViewSettings(const EncoderMetadata& metadata) {
    ViewSettings views;
    MergeViewSettings(views, metadata.globalMetadata);
    MergeViewSettings(views, metadata.frameMetadata);
    return views;
}

void ColorDatabase::ReloadColorDatabase(ColorSettings& settings,
                                        const EncoderEnvironment& environment) {
    const auto now = environment.now();
    // The first call has no time yet and so reads at once. The absolute difference also forces a
    // reload if the clock has gone back by more than the interval.
    if (!colorReloadTime || std::chrono::abs(now - *colorReloadTime) > kReloadInterval) {
        colorReloadTime = now;
        ReadColorPathsForEncoder(paths, environment);
        defaultsColr = ReadColorFile(paths.DatabaseFile("defaults.colr"));
        overrideColr = ReadColorFile(paths.OverrideFile("override.colr"));
    }
    MergeColorDatabase(settings, defaultsColr);
    MergeColorDatabase(settings, overrideColr);
}

}  // namespace ZARN::Codec
