/*
 * Builds the colour state for one sample by laying blocks of metadata over each other, weakest
 * source first. UpdateColorDatabase takes in the sample's own blocks, lets Refresh reread settings
 * and files where that is due, then applies all slots and the owner's block again, so that files
 * just read count for this same sample. The colour space and the lens warp come last because they
 * are derived from the finished parameters. UpdateColorDatabaseFromParent copies the parent's
 * blocks instead of loading files, so the parent has to be updated first.
 */
#include "codec/colour/metadata/color_database.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "codec/format/sample_queries.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

using enum MetadataSource;
using enum MetadataChannel;
using Guid = std::array<uint8_t, 16>;

constexpr std::array kSources = {Defaults, Sample, Clip, Override};
constexpr std::array kChannels = {BothEyes, FirstEye, SecondEye};
// Indexed by the numeric value of MetadataChannel, so the entries have to stay in the order of
// that enum.
constexpr std::array kExtensions = {".colr", ".col1", ".col2"};
constexpr std::chrono::milliseconds kRereadInterval(100);
constexpr int kReadAttempts = 2;

// The first eight bytes are read as one 32-bit and two 16-bit words, the rest byte by byte, which
// gives 8-4-4-4-12 digits. With four dashes that is 36 characters, so the buffer has room for the
// terminator.
std::string GuidText(const Guid& guid) {
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  LoadWord<uint32_t>(guid.data(), 0), LoadWord<uint16_t>(guid.data(), 2),
                  LoadWord<uint16_t>(guid.data(), 3), guid[8], guid[9], guid[10], guid[11],
                  guid[12], guid[13], guid[14], guid[15]);
    return text.data();
}

bool LacksDefault(const ColorParameters& parameters) {
    return parameters.defaultColorSpace == 0 || parameters.defaultColorSpace == UINT32_MAX;
}

/// A group's second frame has no metadata of its own.
void CountSecondFrame(ActiveMetadata& state, std::span<const uint8_t> sample) {
    const bool notGroupStart = !IsKeyFrameSample(sample);
    // kNoFrameNumber is UINT32_MAX and therefore odd, so an unknown number is not counted up and
    // cannot wrap to 0. A known 10 becomes 11, and a further such sample leaves it at 11.
    if (notGroupStart && state.frameNumber % 2 == 0) ++state.frameNumber;
}

void ApplySampleMetadata(ActiveMetadata& state, std::span<const uint8_t> sample) {
    const auto chunks = FindSampleMetadata(sample);
    if (chunks.empty()) return;
    state.savedBlocks.clear();
    state.keyframeTracks.clear();
    state.crosstalkLeft = state.crosstalkRight = 0;
    state.pf3d = StereoPacking::None;
    state.frameNumber = ActiveMetadata::kNoFrameNumber;
    // The first chunk is kept for ApplyAllSlots to apply again once the files are in; the loop
    // below applies all chunks once.
    state.Slot(Sample, BothEyes).block.assign(chunks[0].begin(), chunks[0].end());
    for (const auto chunk : chunks) ApplyMetadataBlock(state, chunk, Sample);
}

void ForgetClipFiles(ActiveMetadata& state) {
    for (const MetadataChannel channel : kChannels) state.Slot(Clip, channel).block.clear();
}

void ReloadFiles(DecoderColors& database) {
    const Guid& guid = database.parameters.clipGuid;
    for (const MetadataChannel channel : kChannels) {
        const std::string extension = kExtensions[static_cast<size_t>(channel)];
        LoadColorDatabaseFile(database.Slot(Clip, channel),
                              guid == Guid{}
                                  ? std::filesystem::path()
                                  : database.paths.DatabaseFile(GuidText(guid) + extension));
        LoadColorDatabaseFile(database.Slot(Override, channel),
                              database.paths.OverrideFile("override" + extension));
    }
}

void ApplySlot(ActiveMetadata& state, MetadataSource source, MetadataChannel channel) {
    ApplyMetadataBlock(state, state.Slot(source, channel).block, source, channel);
}

void ApplyAllSlots(ActiveMetadata& state) {
    // Applying the sample's block again must not take a group's second frame back to its first.
    const uint32_t frameNumber = state.frameNumber;
    for (const MetadataSource source : kSources) {
        ApplySlot(state, source, BothEyes);
        if (source == Sample) {
            // Gives both eyes the shared values of Defaults and Sample before the sample's own eye
            // blocks go on. Whatever an earlier sample left in the eyes is overwritten, so
            // relative values do not start from old results.
            state.parameters.eyes[1] = state.parameters.eyes[2] = state.parameters.Common();
            state.frameNumber = frameNumber;
        }
        ApplySlot(state, source, FirstEye);
        ApplySlot(state, source, SecondEye);
    }
}

// The owner's block is for both eyes, so the eye slots are applied again to stay on top of it.
// Without such a block nothing needs restoring, as ApplyAllSlots has just applied them last.
void ApplyOwnersBlock(DecoderColors& database) {
    if (database.overrideBlock.empty()) return;
    ApplyMetadataBlock(database, database.overrideBlock, Override);
    ApplySlot(database, Override, FirstEye);
    ApplySlot(database, Override, SecondEye);
}

void AdoptColorSpace(ColorParameters& parameters, ColorSpaceFlags& colorSpace) {
    // Read as signed, UINT32_MAX is -1, so both values that LacksDefault treats as unknown stay
    // unmarked.
    if (static_cast<int32_t>(parameters.defaultColorSpace) > 0) {
        parameters.defaultColorSpace |= ProcessingFlags::kActive;
    }
    using enum ColorSpaceFlags;
    constexpr ColorSpaceFlags kMatrixBits = Bt601 | Bt709 | StudioRgb;
    const ColorSpaceFlags wanted = parameters.colorSpaceFlags;
    if (wanted == None) return;
    // Flags that name no matrix keep the decoder's present one: with Bt709 in force, a request for
    // some other flag yields that flag and Bt709. A request for Bt601 replaces the old flags
    // altogether.
    colorSpace = HasAny(wanted, kMatrixBits) ? wanted : wanted | (colorSpace & kMatrixBits);
}

bool NeedsLensWarp(const ColorParameters& p) {
    const bool uncovers =
        p.OFFX != 0 || p.OFFY != 0 || p.OFFR != 0 || p.OFFF != 0 || p.Common().zoom < 1;
    // An OFFR of 0.005 calls for the warp only together with a lensFill of 1, since `uncovers`
    // accepts any value but 0; 0.02 is enough by itself.
    return p.lensSphere == 1 || (p.lensFill == 1 && uncovers) || std::abs(p.OFFR) > 0.01F ||
           p.lensType >= LensType::Equirectangular;
}

// NeedsLensWarp tests several of the fields that are reset here, so it has to run first. The
// shared zoom is likewise saved before the loop at the end sets the zooms to 1.
void MoveFramingIntoWarp(ColorParameters& p) {
    p.meshZoom = p.Common().zoom;
    p.meshOffsetX = std::exchange(p.OFFX, 0);
    p.meshOffsetY = std::exchange(p.OFFY, 0);
    p.meshOffsetR = std::exchange(p.OFFR, 0);
    p.meshOffsetH = std::exchange(p.OFFH, 1);
    p.meshOffsetF = p.OFFF;
    p.meshMask = std::exchange(p.Common().frameMask, {});
    p.OFFD = 1;
    p.Common().vignetteStart = 0;
    for (EyeParameters& eye : p.eyes) eye.zoom = 1;
}

// After a read at 5000 ms on the steady clock, 5100 is not yet due and 5101 is. The calendar clock
// counts whole seconds, so a read also falls due as soon as its second changes, even 5 ms later.
bool IsRereadDue(const DecoderColors& database, const ClockReading& now) {
    return !database.lastPathReadClock ||
           now.steady - *database.lastPathReadClock > kRereadInterval ||
           now.calendar != database.lastPathReadTime;
}

/// Reads the settings and files, as far as that is due or asked for.
void Refresh(DecoderColors& database, bool newClip, ColorSpaceFlags& colorSpace) {
    ColorParameters& parameters = database.parameters;
    const ClockReading now = database.clock();
    const bool due = IsRereadDue(database, now);
    const bool hasOwnersBlock = !database.overrideBlock.empty();
    bool reload = (due || newClip) && !parameters.IGNR;
    // Applied before the tests below so that any FORC it sets counts for this very sample. It goes
    // on again further down because SyncColorRegistry may have replaced the default colour space
    // in between.
    ApplyMetadataBlock(database, database.overrideBlock, Override);
    if (reload || parameters.FORC) {
        database.lastPathReadClock = now.steady;
        database.lastPathReadTime = now.calendar;
        database.paths = ReadColorPaths(database.settingsFile);
    }
    if (reload || parameters.FORC || (due && !hasOwnersBlock && LacksDefault(parameters))) {
        SyncColorRegistry(database, due, colorSpace);
    }
    ApplyMetadataBlock(database, database.overrideBlock, Override);
    if (due) {
        // ReloadFiles reads the same override.colr into the shared Override slot; here it serves
        // as the lowest layer. A successful read makes the other files reload too, unless IGNR is
        // set.
        reload |= LoadColorDatabaseFile(database.Slot(Defaults, BothEyes),
                                        database.paths.OverrideFile("override.colr"));
    }

    reload = reload || parameters.FORC || parameters.databaseReloadPending;
    if (reload && !parameters.IGNR) {
        // A pending request is cleared only when the files are really reloaded, so it outlasts the
        // samples on which IGNR holds it back.
        parameters.databaseReloadPending = false;
        ReloadFiles(database);
    }
}

}  // namespace

ClockReading ClockReading::Now() {
    using namespace std::chrono;
    return {duration_cast<milliseconds>(steady_clock::now().time_since_epoch()),
            duration_cast<seconds>(system_clock::now().time_since_epoch())};
}

void UpdateColorDatabase(DecoderColors& database, std::span<const uint8_t> sample,
                         ColorSpaceFlags& colorSpace) {
    ColorParameters& parameters = database.parameters;
    if (!std::exchange(database.initialised, true)) ResetColorParameters(parameters, colorSpace);
    database.overlay.displayTexts.clear();
    CountSecondFrame(database, sample);

    const Guid previousClip = parameters.clipGuid;
    ApplySampleMetadata(database, sample);
    const bool newClip = parameters.clipGuid != previousClip;
    if (newClip) ForgetClipFiles(database);
    Refresh(database, newClip, colorSpace);

    // The owner's block has the last word, also on the samples for which the files were read.
    ApplyAllSlots(database);
    ApplyOwnersBlock(database);
    // A clip that shuns the colour files may still name a look.
    if (parameters.LCRC != 0 && database.paths.lutPath.empty()) {
        database.paths = ReadColorPaths(database.settingsFile);
    }

    AdoptColorSpace(parameters, colorSpace);
    parameters.geoMeshActive = NeedsLensWarp(parameters);
    if (parameters.geoMeshActive) MoveFramingIntoWarp(parameters);
}

void UpdateColorDatabaseFromParent(DecoderColors& database, const DecoderColors& parent,
                                   std::span<const uint8_t> sample, ColorSpaceFlags& colorSpace) {
    // Taken before the parent's parameters overwrite the identifier, so that the comparison below
    // is with the clip this view had last.
    const Guid previousClip = database.parameters.clipGuid;
    database.parameters = parent.parameters;
    ResetColorParameters(database.parameters, colorSpace);
    database.overrideBlock = parent.overrideBlock;
    database.paths = parent.paths;
    database.overlay.displayTexts.clear();
    CountSecondFrame(database, sample);
    ApplySampleMetadata(database, sample);
    if (database.parameters.clipGuid != previousClip) CopyParentMetadata(database, &parent);

    for (const MetadataSource source : kSources) {
        for (const MetadataChannel channel : kChannels) {
            ColorDatabaseSlot& slot = database.Slot(source, channel);
            slot.addedToMatrices = {};
            if (source != Sample) slot.block = parent.Slot(source, channel).block;
        }
    }
    ApplyAllSlots(database);
    ApplyOwnersBlock(database);
    AdoptColorSpace(database.parameters, colorSpace);
    // The export is the parent's to write.
    database.parameters.lutExportRequest = false;
}

void SyncColorRegistry(DecoderColors& database, bool force, ColorSpaceFlags& colorSpace) {
    const std::optional<SettingsFile> settings = SettingsFile::Open(database.settingsFile);
    if (!settings) return;
    ColorParameters& parameters = database.parameters;
    if (force || LacksDefault(parameters)) {
        parameters.defaultColorSpace = settings->Number(database.hostMode ? "Premiere" : "Default")
                                           .value_or(parameters.defaultColorSpace);
    }
    if (const std::optional<uint32_t> flags = settings->Number("ColorSpaceOverride")) {
        // A stored 0 resets the remembered flags but leaves the caller's colour space as it is; a
        // missing entry changes neither.
        database.metadataColorSpaceFlags = ColorSpaceFlags{*flags};
        if (*flags != 0) colorSpace = database.metadataColorSpaceFlags;
    }
    if (parameters.UPLT == 0) return;
    SettingsFile::Write({{"LastGUID", GuidText(parameters.clipGuid)},
                         {"LastFrameCount", std::to_string(database.frameNumber)},
                         {"LastTimecode", parameters.timecode}},
                        database.settingsFile);
}

bool LoadColorDatabaseFile(ColorDatabaseSlot& slot, const std::filesystem::path& path) {
    using State = ColorDatabaseSlot::State;
    // Cleared before any test, so every failure below leaves an empty slot and not the bytes of an
    // earlier file.
    slot.block.clear();
    if (path.empty() || slot.state == State::FromEyeTuple) return false;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size == 0) return false;
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            // A file that could be read before is probably being replaced.
            if (slot.state != State::FromFile) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // The size may be out of date if another program is rewriting the file. If the file has
        // shrunk, the read fails and the next attempt measures it again.
        MetadataBlock block(size);
        if (file.read(reinterpret_cast<char*>(block.data()), std::ssize(block))) {
            slot.block = std::move(block);
            slot.state = State::FromFile;
            return true;
        }
        std::fputs("Length short\n", stderr);
    }
    return false;
}

}  // namespace ZARN::Codec
