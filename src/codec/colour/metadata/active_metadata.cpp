/*
 * Applies blocks of tagged tuples to the running colour state, for both eyes or for one. A block
 * is saved, then its tuples are taken in order: the tables of simple tags come first, then the
 * tags with their own handling, and what is left goes to the overlay. Order matters, because a
 * value for one eye is combined with the common value of that moment, and a later value for both
 * eyes replaces the result. A keyframe tuple yields another block, which takes the same path. The
 * frame zooms are derived separately, from whatever values have been applied by then.
 */
#include "codec/colour/metadata/active_metadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

constexpr size_t kMaxSavedBlocks = 64;
// The outer block has depth 0, so keyframes may lead to further keyframes once, and those at depth
// 2 are ignored.
constexpr int kMaxKeyframeDepth = 2;
constexpr size_t kMaxTimecode = 15;
constexpr size_t kMaxLookName = 39;

/// How a value for one eye meets the common value.
enum class PerEye {
    Ignored,
    CommonOnly,  ///< Ignored as well, and a value for both eyes goes to the common record alone.
    Added,
    Multiplied,
    MultipliedFreely,  ///< Without the limits.
};

// Ties a tag to the member it sets in an eye's record. The limits hold for the stored value, after
// the neutral is taken off: contrast is stored from -1 to 10, so 0 to 11 may come in.
struct EyeTag {
    uint32_t code;
    std::span<float> (*values)(EyeParameters&);
    float low, high;
    PerEye rule;
    float neutral = 0;  ///< Taken off before the value is stored.
};

// Presents a single float and an array of them alike, so that one loop serves every row of the
// table. The span points into the eye itself, and writing through it changes the record.
template <auto Member>
std::span<float> ValuesOf(EyeParameters& eye) {
    if constexpr (std::is_same_v<decltype(Member), float EyeParameters::*>) {
        return {&(eye.*Member), 1};
    } else {
        return eye.*Member;
    }
}

using Eye = EyeParameters;

// clang-format off
constexpr EyeTag kEyeTags[] = {
    {TupleCode("CTRS"), ValuesOf<&Eye::contrast>,            -1,    10,   PerEye::Added,      1},
    {TupleCode("SATU"), ValuesOf<&Eye::saturation>,          -1,    10,   PerEye::Added,      1},
    {TupleCode("ASCS"), ValuesOf<&Eye::ascSaturation>,       -1,    10,   PerEye::Added,      1},
    {TupleCode("EXPS"), ValuesOf<&Eye::exposure>,            -1,    10,   PerEye::Multiplied, 1},
    {TupleCode("HSAT"), ValuesOf<&Eye::highlightSaturation>, -1,    4,    PerEye::Ignored,    1},
    {TupleCode("HPNT"), ValuesOf<&Eye::highlightPoint>,      -1,    0,    PerEye::Ignored,    1},
    {TupleCode("VGNS"), ValuesOf<&Eye::vignetteStart>,       -1,    0,    PerEye::Ignored,    1},
    {TupleCode("VGNE"), ValuesOf<&Eye::vignetteEnd>,         -1,    1,    PerEye::Ignored,    1},
    {TupleCode("VGNG"), ValuesOf<&Eye::vignetteGain>,        0,     4,    PerEye::Ignored},
    {TupleCode("RGBO"), ValuesOf<&Eye::offsets>,             -1,    1,    PerEye::Added},
    {TupleCode("GAMT"), ValuesOf<&Eye::gammas>,              0.01F, 10,   PerEye::Added},
    {TupleCode("RGBG"), ValuesOf<&Eye::gains>,               0,     10,   PerEye::Multiplied},
    {TupleCode("WBAL"), ValuesOf<&Eye::whiteBalance>,        0.4F,  10,   PerEye::Multiplied},
    {TupleCode("BLSH"), ValuesOf<&Eye::blurSharpen>,         -1,    1,    PerEye::Added},
    {TupleCode("ZOOM"), ValuesOf<&Eye::zoom>,                0.1F,  4,    PerEye::MultipliedFreely},
    {TupleCode("DZOM"), ValuesOf<&Eye::eyeZoom>,             0.5F,  2,    PerEye::MultipliedFreely},
    {TupleCode("HOFF"), ValuesOf<&Eye::horizontalOffset>,    -1,    1,    PerEye::Added},
    {TupleCode("VOFF"), ValuesOf<&Eye::verticalOffset>,      -1,    1,    PerEye::Added},
    {TupleCode("ROFF"), ValuesOf<&Eye::rotationOffset>,      -0.2F, 0.2F, PerEye::Added},
    {TupleCode("KYST"), ValuesOf<&Eye::keystone>,            -0.2F, 0.2F, PerEye::Ignored},
    {TupleCode("TILT"), ValuesOf<&Eye::tilt>,                -0.1F, 0.1F, PerEye::Ignored},
    {TupleCode("MSKL"), ValuesOf<&Eye::maskLeft>,            -0.2F, 0.2F, PerEye::CommonOnly},
    {TupleCode("MSKR"), ValuesOf<&Eye::maskRight>,           -0.2F, 0.2F, PerEye::CommonOnly},
};

// The value is limited first and given its sign afterwards, so an OFFX of 0.7 is stored as -0.5.
struct FloatTag {
    uint32_t code;
    float ColorParameters::*member;
    float low, high;
    float sign = 1;
};

// Limits that change nothing, as infinities are refused before the clamp.
constexpr float kAny = std::numeric_limits<float>::max();

constexpr FloatTag kFloatTags[] = {
    {TupleCode("OFFX"), &ColorParameters::OFFX, -0.5F, 0.5F, -1},
    {TupleCode("OFFY"), &ColorParameters::OFFY, -0.5F, 0.5F},
    {TupleCode("OFFR"), &ColorParameters::OFFR, -0.5F, 0.5F},
    {TupleCode("OFFF"), &ColorParameters::OFFF, -90,   90},
    {TupleCode("OFFH"), &ColorParameters::OFFH, -kAny, kAny},
    {TupleCode("OFFD"), &ColorParameters::OFFD, 0.5F,  1.5F},
    {TupleCode("OFFC"), &ColorParameters::OFFC, 0,     1},
    {TupleCode("OFFW"), &ColorParameters::OFFW, 0,     1},
    {TupleCode("SPLT"), &ColorParameters::SPLT, 0,     1},
};

struct WordTag {
    uint32_t code;
    uint32_t ColorParameters::*member;
    // In a block for one eye such a tag is consumed without effect.
    bool bothEyesOnly = false;
    uint32_t flag = 0;  ///< Unless 0, the one bit of the member that the tag switches.
};

// Tags that share a member need their flag here; without it, ATZM would overwrite the bit that
// CSWP has set. Rows that are not limited to both eyes write the one shared member even from a
// block for a single eye.
constexpr WordTag kWordTags[] = {
    {TupleCode("AFFI"), &ColorParameters::affinityMask},
    {TupleCode("CPUM"), &ColorParameters::threadLimit},
    {TupleCode("CALI"), &ColorParameters::CALI},
    {TupleCode("FORC"), &ColorParameters::FORC},
    {TupleCode("IGNR"), &ColorParameters::IGNR},
    {TupleCode("UPLT"), &ColorParameters::UPLT},
    {TupleCode("TIMB"), &ColorParameters::TIMB},
    {TupleCode("LFIL"), &ColorParameters::lensFill},
    {TupleCode("LSPH"), &ColorParameters::lensSphere},
    {TupleCode("CHFP"), &ColorParameters::CHFP,              true},
    {TupleCode("DEMO"), &ColorParameters::DEMO,              true},
    {TupleCode("ECRV"), &ColorParameters::encodeCurve,       true},
    {TupleCode("DCRV"), &ColorParameters::decodeCurve,       true},
    {TupleCode("PCRV"), &ColorParameters::presentationCurve, true},
    {TupleCode("ATZM"), &ColorParameters::frameFlags,        false, FrameFlags::kAutoZoom},
    {TupleCode("CSWP"), &ColorParameters::frameFlags,        false, FrameFlags::kSwapEyes},
    {TupleCode("OVER"), &ColorParameters::displayFlags,      false, DisplayFlags::kOverlays},
    {TupleCode("TOOL"), &ColorParameters::displayFlags,      false, DisplayFlags::kTools},
};
// clang-format on

template <typename Tag, size_t Count>
const Tag* FindTag(const Tag (&table)[Count], uint32_t code) {
    const Tag* found = std::ranges::find(table, code, &Tag::code);
    return found != std::end(table) ? found : nullptr;
}

// The division drops an incomplete float at the end, so 10 bytes hold two values. The index is
// tested before the value is read.
std::optional<float> FiniteFloat(const MetadataTuple& tuple, size_t index) {
    const bool usable =
        index < tuple.data.size() / sizeof(float) && std::isfinite(tuple.Float(index));
    return usable ? std::optional(tuple.Float(index)) : std::nullopt;
}

// Writes the common record and, unless the rule is CommonOnly, both eyes too, which discards what
// an eye had for itself. A contrast of 1.2 is stored as 0.2.
void SetForBothEyes(ColorParameters& parameters, const EyeTag& tag, size_t index, float value) {
    value = std::clamp(value - tag.neutral, tag.low, tag.high);
    if (tag.code == TupleCode("MSKR") && std::abs(value) < 0.0001F) value = 0;
    for (EyeParameters& eye : parameters.eyes) {
        tag.values(eye)[index] = value;
        if (tag.rule == PerEye::CommonOnly) break;
    }
}

// Always starts from the common value and not from the old target, so applying the same block
// again does not add up. The rules Ignored and CommonOnly leave the target as it was.
void SetForOneEye(float& target, const EyeTag& tag, float common, float value) {
    if (tag.rule == PerEye::Added) {
        target = std::clamp(common + value, tag.low, tag.high);
    } else if (tag.rule == PerEye::Multiplied) {
        // The neutral goes back on for the product, as the stored value is a distance from it: a
        // common exposure stored as 0.5 means 1.5, and doubled for one eye it becomes 3, stored as
        // 2.
        target = std::clamp((common + tag.neutral) * value - tag.neutral, tag.low, tag.high);
    } else if (tag.rule == PerEye::MultipliedFreely) {
        target = common * value;
    }
}

void ApplyLensPreset(ColorParameters& parameters, uint32_t preset) {
    struct Lens {
        LensType type;
        uint32_t sphere, fill;
    };
    constexpr Lens kPresets[] = {{LensType::None, 0, 0},
                                 {LensType::Fisheye, 1, 0},
                                 {LensType::Fisheye, 1, 1},
                                 {LensType::Equirectangular, 1, 0},
                                 {LensType::Polynomial, 1, 0}};
    parameters.LSTL = preset;
    // An unknown preset is still recorded, but the lens type, sphere and fill keep their values. A
    // known one overwrites all three, so LGPR, LSPH and LFIL count only if they come after it.
    if (preset >= std::size(kPresets)) return;
    parameters.lensType = kPresets[preset].type;
    parameters.lensSphere = kPresets[preset].sphere;
    parameters.lensFill = kPresets[preset].fill;
}

void ApplyColorSpaceTag(ActiveMetadata& state, uint32_t code, uint32_t value) {
    using enum ColorSpaceFlags;
    ColorSpaceFlags& flags = state.parameters.colorSpaceFlags;
    // This tag switches its own bit and returns early, without the copy to metadataColorSpaceFlags
    // that ends the function.
    if (code == TupleCode("CLSF")) {
        flags = (flags & ~InterpolateChroma) | (value & 1 ? InterpolateChroma : None);
        return;
    }
    if (code == TupleCode("CLSY")) {
        // Bit 1 wins over bit 0, so 1 selects Bt601 while 2 and 3 select Bt709. With both bits
        // clear the earlier choice stands.
        if (value & 3) flags = (flags & ~(Bt601 | Bt709)) | (value & 2 ? Bt709 : Bt601);
    } else {
        if (value & 3) flags = (flags & ~StudioRgb) | (value & 2 ? StudioRgb : None);
        // A range tag alone does not name a matrix, so Bt709 is filled in unless one has been
        // chosen before.
        if (!HasAny(flags, Bt601 | Bt709)) flags |= Bt709;
    }
    state.metadataColorSpaceFlags = flags;
}

// Compares the size and the tuple headers but not the data, so two blocks with the same tags and
// different values are the same. Walking one block is enough: as long as the headers agree, the
// tuples of the other start at the same offsets.
bool HaveSameTuples(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    for (const MetadataTuple& tuple : MetadataTuples(a)) {
        const auto header = tuple.whole.first(kTupleHeaderSize);
        if (!std::equal(header.begin(), header.end(), b.begin() + (header.data() - a.data()))) {
            return false;
        }
    }
    return true;
}

void AppendSavedBlock(ActiveMetadata& state, std::span<const uint8_t> block) {
    try {
        state.savedBlocks.emplace_back(block.begin(), block.end(), state.allocator);
    } catch (const std::bad_alloc&) {
        // The picture does not depend on the copy.
    }
}

void SaveBlock(ActiveMetadata& state, std::span<const uint8_t> block) {
    // At the limit the saved copies stay as they are; the caller applies the block all the same.
    if (state.savedBlocks.size() >= kMaxSavedBlocks) return;
    const auto same = std::ranges::find_if(
        state.savedBlocks, [&](const auto& saved) { return HaveSameTuples(saved, block); });
    if (same == state.savedBlocks.end()) return AppendSavedBlock(state, block);
    // New values replace the old copy in place, so a layout that returns with each sample takes up
    // one entry. The copy fits because blocks with the same tuples have the same size.
    std::ranges::copy(block, same->begin());
}

/// The walk over one block.
struct BlockWalk {
    ActiveMetadata& state;
    MetadataSource source;
    MetadataChannel channel;
    int keyframeDepth = 0;

    // Initialised from the member above, so `state` must stay declared before it. It is left out
    // of the braces wherever a walk is created.
    ColorParameters& parameters = state.parameters;

    void Apply(std::span<const uint8_t> block) {
        if (block.empty()) return;
        // The block that a keyframe yields comes through here as well and is saved like the
        // others.
        SaveBlock(state, block);
        for (const MetadataTuple& tuple : MetadataTuples(block)) {
            // These two carry a whole block for one eye. It is put into that eye's slot and not
            // applied by this walk.
            if (tuple.code == TupleCode("COL1") || tuple.code == TupleCode("COL2")) {
                StoreEyeBlock(tuple);
            } else if (!tuple.data.empty() && !ApplyFromTables(tuple)) {
                // A tuple without data never gets here, so the handlers may read its first byte.
                // ApplyTuple runs after the common tags too; it has no case for them and passes
                // them on to the overlay.
                if (ForBothEyes()) ApplyCommonTuple(tuple);
                ApplyTuple(tuple);
            }
        }
    }

    bool ForBothEyes() const { return channel == MetadataChannel::BothEyes; }

    void StoreEyeBlock(const MetadataTuple& tuple) {
        // One eye's block cannot set another's slot, and defaults do not fill any.
        if (!ForBothEyes() || source == MetadataSource::Defaults) return;
        ColorDatabaseSlot& slot =
            state.Slot(source, tuple.code == TupleCode("COL1") ? MetadataChannel::FirstEye
                                                               : MetadataChannel::SecondEye);
        slot.block.assign(tuple.data.begin(), tuple.data.end());
        slot.state = ColorDatabaseSlot::State::FromEyeTuple;
    }

    // Returns true for any tag in a table, even when its value was unusable or does not apply to
    // this channel, which keeps the tuple from the switches and the overlay.
    bool ApplyFromTables(const MetadataTuple& tuple) {
        if (const EyeTag* eyeTag = FindTag(kEyeTags, tuple.code)) {
            ApplyEyeTag(*eyeTag, tuple);
        } else if (const FloatTag* floatTag = FindTag(kFloatTags, tuple.code)) {
            // A missing or non-finite value leaves the parameter unchanged.
            if (const auto value = FiniteFloat(tuple, 0)) {
                parameters.*floatTag->member =
                    floatTag->sign * std::clamp(*value, floatTag->low, floatTag->high);
            }
        } else if (const WordTag* wordTag = FindTag(kWordTags, tuple.code)) {
            if (wordTag->bothEyesOnly && !ForBothEyes()) return true;
            uint32_t& word = parameters.*wordTag->member;
            const uint32_t flag = wordTag->flag;
            // Any word but 0 sets the flag, and the member's other bits are kept.
            word = flag == 0 ? tuple.Word() : (word & ~flag) | (tuple.Word() != 0 ? flag : 0);
        } else {
            return false;
        }
        return true;
    }

    void ApplyEyeTag(const EyeTag& tag, const MetadataTuple& tuple) {
        const std::span<float> common = tag.values(parameters.Common());
        for (size_t i = 0; i < common.size(); ++i) {
            // The third white balance value is the fourth float of the tuple; the float at index 2
            // is passed over.
            const bool afterSecondGreen = tag.code == TupleCode("WBAL") && i == 2;
            const std::optional<float> value = FiniteFloat(tuple, afterSecondGreen ? 3 : i);
            // Skips this component alone, so the others of the same tuple still take effect.
            if (!value) continue;
            if (ForBothEyes()) {
                SetForBothEyes(parameters, tag, i, *value);
            } else {
                // The channel's number is the index of its record, so the enum and the order of
                // `eyes` must agree.
                EyeParameters& eye = parameters.eyes[static_cast<size_t>(channel)];
                SetForOneEye(tag.values(eye)[i], tag, common[i], *value);
            }
        }
    }

    /// The tags that one eye cannot have for itself.
    void ApplyCommonTuple(const MetadataTuple& tuple) {
        // As a curve word this is kind 4, linear, with the parameter 1 / 1. The whole word is
        // compared, so another word of that kind still counts as a curve.
        constexpr uint32_t kLinearCurve = 0x00040101;
        const uint32_t value = tuple.Word();
        uint32_t& channelWord = parameters.channelWord;
        uint32_t& flags = parameters.processingFlags;
        switch (tuple.code) {
            case TupleCode("BMTX"): parameters.matrixSelect = MatrixSelect{value}; break;
            case TupleCode("CCRV"): parameters.CCRV = value != kLinearCurve; break;
            case TupleCode("LOOK"):
                parameters.lookName = tuple.Text().substr(0, kMaxLookName);
                break;
            case TupleCode("LKEX"): RequestExport(tuple.Text()); break;
            case TupleCode("GHTL"): state.crosstalkLeft = value; break;
            case TupleCode("GHTR"): state.crosstalkRight = value; break;
            case TupleCode("CACT"): channelWord = (channelWord & ~0xFFU) | value; break;
            case TupleCode("CMIX"): channelWord = (channelWord & ~0xFF00U) | value << 8; break;
            case TupleCode("CMVL"):
                // The value is split: 0x00012345 puts 0x2345 into bits 16 to 31 and leaves 0x0001
                // for channelMixValueHigh.
                channelWord = (channelWord & 0xFFFF) | value << 16;
                parameters.channelMixValueHigh = value >> 16;
                break;
            case TupleCode("LCRC"):
                parameters.LCRC = value;
                // A checksum of 0 turns the look off, but another one does not turn it on here.
                if (value == 0) flags &= ~ProcessingFlags::kLook;
                break;
            case TupleCode("PRCS"):
                // With the explicit bit the value replaces all flags. Without it just the low byte
                // changes, so 0x1234 and a value of 0x56 give 0x1256.
                flags =
                    value & ProcessingFlags::kExplicit ? value : (flags & ~0xFFU) | (value & 0xFF);
                break;
            default: break;
        }
    }

    // Also runs for a block of one eye, though many of these values exist once for the whole
    // picture. Even then a mask goes into the common record.
    void ApplyTuple(const MetadataTuple& tuple) {
        const uint32_t value = tuple.Word();
        switch (tuple.code) {
            case TupleCode("TIMC"):
                parameters.timecode = tuple.Text().substr(0, kMaxTimecode);
                break;
            case TupleCode("UFRM"): state.frameNumber = value; break;
            case TupleCode("BFMT"): parameters.bayerFormat = tuple.data[0]; break;
            case TupleCode("CLSL"): state.clsl = value == 1; break;
            case TupleCode("PF3D"): state.pf3d = StereoPacking{value}; break;
            case TupleCode("LGPR"): parameters.lensType = static_cast<LensType>(value); break;
            case TupleCode("LSTL"): ApplyLensPreset(parameters, value); break;
            case TupleCode("LSRC"): ReadFloats(tuple, parameters.LSRC); break;
            case TupleCode("LDST"): ReadFloats(tuple, parameters.LDST); break;
            case TupleCode("MASK"): ReadFloats(tuple, parameters.Common().frameMask.corners); break;
            case TupleCode("COLM"): ApplyMatrix(tuple); break;
            case TupleCode("CTLp"): ApplyKeyframe(tuple); break;
            case TupleCode("CLSY"):
            case TupleCode("CLSR"):
            case TupleCode("CLSF"): ApplyColorSpaceTag(state, tuple.code, value); break;
            case TupleCode("DSPm"):
                // Bits are only added here, so the tools that earlier texts asked for remain.
                parameters.overlayTools |= AddDisplayText(state.overlay, tuple.data);
                break;
            case TupleCode("GUID"):
                // A tuple of another length is ignored, and the previous identifier stays.
                if (tuple.data.size() != parameters.clipGuid.size()) break;
                std::ranges::copy(tuple.data, parameters.clipGuid.begin());
                break;
            case TupleCode("PIXR"):
                if (tuple.type != TupleType{'R'} && tuple.type != TupleType::Flags) break;
                // The upper half is the first number: 0x00040003 gives 4 and 3.
                state.pixelRatio = {static_cast<int>(value >> 16),
                                    static_cast<int>(value & 0xFFFF)};
                break;
            case TupleCode("MIXA"):
                state.mixValues[0] = value;
                // A tuple with a single value leaves the second as it was.
                if (tuple.data.size() >= sizeof state.mixValues) state.mixValues[1] = tuple.Word(1);
                break;
            default: ApplyOverlayTuple(state.overlay, tuple);
        }
    }

    void RequestExport(std::string_view path) {
        // Samples and keyframes are applied over and over, so neither may ask for a file to be
        // written.
        if (source == MetadataSource::Sample || keyframeDepth > 0) return;
        // The path last asked for makes no new request when it comes again.
        if (path.empty() || parameters.lutExportPath == path) return;
        parameters.lutExportPath = path;
        parameters.lutExportRequest = true;
    }

    /// One eye's matrix is a difference. A slot is applied again for every sample, so it first
    /// takes back what it added the last time.
    void ApplyMatrix(const MetadataTuple& tuple) {
        const std::array matrices = {&parameters.colorMatrix, &parameters.baseColorMatrix};
        // An override changes the first matrix alone, so the base matrix stays free of overrides.
        for (size_t m = 0; m < (source == MetadataSource::Override ? 1 : 2); ++m) {
            GradeMatrix& matrix = *matrices[m];
            if (ForBothEyes()) {
                ReadFloats(tuple, matrix);
                for (auto& slots : state.slots) {
                    // The matrix has just been replaced, so the differences added to the old one
                    // are gone from it. Left in the slots, they would be subtracted from a matrix
                    // that never held them.
                    for (ColorDatabaseSlot& slot : slots) slot.addedToMatrices[m] = {};
                }
                continue;
            }
            GradeMatrix difference{};
            ReadFloats(tuple, difference);
            GradeMatrix& added = state.Slot(source, channel).addedToMatrices[m];
            // If a slot added 0.1 to 1.0 and its next difference is 0.3, then 1.1 + 0.3 - 0.1
            // gives 1.3, the same as 1.0 + 0.3.
            for (size_t i = 0; i < matrix.size(); ++i) matrix[i] += difference[i] - added[i];
            added = difference;
        }
    }

    void ApplyKeyframe(const MetadataTuple& tuple) {
        if (keyframeDepth == kMaxKeyframeDepth) return;
        // Uses the frame number, timecode and time base as they stand at this point of the walk,
        // so tuples that set them must come before the keyframe in the block.
        const FrameClock clock{state.frameNumber, parameters.timecode, parameters.TIMB};
        if (const auto block = InterpolateKeyframes(state.keyframeTracks, tuple, clock)) {
            BlockWalk{state, source, channel, keyframeDepth + 1}.Apply(*block);
        }
    }
};

/// The zoom at which the framed picture of `eye` still fills the frame.
float CoveringZoom(const EyeParameters& eye, float tilt, float aspect) {
    // Absolute values are summed, so shifts in opposite directions do not cancel and the estimate
    // stays on the large side.
    const float across =
        std::abs(eye.horizontalOffset) + std::abs(eye.rotationOffset / 2) + std::abs(tilt / 2);
    const float down = std::abs(eye.rotationOffset * aspect * aspect / 2) +
                       std::abs(eye.verticalOffset) + std::abs(eye.keystone / 4);
    // A shift is counted at both edges, hence the factor 2: an offset of 0.05 alone gives 1 / 0.9,
    // about 1.11. The floor of 0.25 limits the zoom to 4.
    return 1 / std::max(0.25F, 1 - 2 * std::max(across, down));
}

}  // namespace

void ApplyMetadataBlock(ActiveMetadata& state, std::span<const uint8_t> block,
                        MetadataSource source, MetadataChannel channel) {
    BlockWalk{state, source, channel}.Apply(block);
}

void UpdateFrameZoom(ColorParameters& parameters, AspectRatio aspect) {
    auto& [common, first, second] = parameters.eyes;
    const bool automatic = (parameters.frameFlags & FrameFlags::kAutoZoom) != 0;
    const float shape = static_cast<float>(aspect.x) / static_cast<float>(std::max(aspect.y, 1));
    for (EyeParameters& eye : parameters.eyes) {
        // Each zoom is set afresh, so the scaling below does not pile up from call to call. The
        // common tilt is used for all the records.
        eye.frameZoom = automatic ? CoveringZoom(eye, parameters.Common().tilt, shape) : 1;
    }
    // The eye zoom works in opposite directions on the two eyes, and does so even when automatic
    // zoom is off.
    first.frameZoom /= UsableScale(first.eyeZoom);
    second.frameZoom *= UsableScale(second.eyeZoom);
    if (!automatic) return;
    // Needs the two eyes already scaled, since the common zoom must be no smaller than either.
    // With 1.1 for every covering zoom and eye zoom, the eyes get 1.0 and 1.21, and the common
    // zoom becomes 1.21.
    common.frameZoom = std::max(
        {common.frameZoom / UsableScale(first.eyeZoom), first.frameZoom, second.frameZoom});
}

// Replaces the saved blocks with the parent's, or with none if there is no parent. The copies are
// made with this state's own allocator, and a block for which memory runs out is left out.
void CopyParentMetadata(ActiveMetadata& state, const ActiveMetadata* parent) {
    state.savedBlocks.clear();
    if (!parent) return;
    for (const auto& block : parent->savedBlocks) AppendSavedBlock(state, block);
}

}  // namespace ZARN::Codec
