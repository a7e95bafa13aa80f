/*
 * Works out how coarsely each band is quantised, in two stages that share QuantiserState.
 * ApplyEncoderSettings fills a fine and a coarse table for luma and for chroma, from a caller's
 * values or from presets scaled for precision, interlacing and group length. UpdateRateControl
 * then mixes fine and coarse by `rateScale`, or coarsens a copy while the bit rate is over its
 * limit, and hands the result to the wavelets. Earlier sample sizes feed back into both stages:
 * through `adaptiveStep` into the tables, and through `rateScale` and `overloadSteps` into the
 * request.
 */
#include "codec/encoder/quantiser.h"

#include <algorithm>
#include <numeric>
#include <span>

namespace ZARN::Codec {
namespace {

// Where each wavelet's bands begin in a `SubbandTable`.
constexpr int kTopBands = 1;
constexpr int kMiddleBands = 4;
constexpr int kDifferenceBands = 7;  ///< Four, with its lowpass band first.
constexpr int kFrameBands = 11;
constexpr int kOtherFrameBands = 14;

// One row for each level. From row 1 to row 3 no quantiser rises, so a higher level is at least as
// fine in each band.
constexpr SubbandTable kLumaPresets[] = {
    {4, 4, 5, 5, 4, 5, 5, 9, 8, 8, 8, 4, 4, 4, 4, 4, 4},
    {4, 8, 8, 12, 8, 8, 12, 9, 12, 12, 16, 32, 32, 48, 32, 32, 48},
    {4, 6, 6, 8, 6, 6, 8, 5, 8, 8, 12, 16, 16, 24, 16, 16, 24},
    {4, 4, 4, 6, 4, 4, 6, 5, 8, 8, 8, 8, 8, 12, 8, 8, 12},
};
constexpr SubbandTable kChromaPresets[] = {
    {4, 4, 5, 5, 4, 5, 5, 9, 8, 8, 8, 8, 8, 8, 8, 8, 8},
    {4, 8, 8, 12, 8, 8, 12, 9, 12, 12, 16, 32, 32, 48, 32, 32, 48},
    {4, 6, 6, 8, 6, 6, 8, 5, 8, 8, 12, 16, 16, 32, 16, 16, 32},
    {4, 6, 6, 8, 6, 6, 8, 5, 8, 8, 8, 8, 8, 16, 8, 8, 16},
};
// By level, in 64ths of a quantiser, and applied to frame pairs: 3072 caps a quantiser at 48, 8192
// at 128 and 5120 at 80.
constexpr int kQuantLimits[] = {3072, 8192, 5120, 3072};

constexpr int kFirstAdaptiveQuality = 5;
constexpr int kFinestQuality = 10;
// Lies above 3, so HasBitRateLimit stays false for a caller's own quantisers.
constexpr int kCustomQuality = 7;

/// The two ends of the rate control, for one kind of channel.
struct QuantiserRange {
    // These are references, so a write through a range lands in the table it was made from.
    // UpdateRateControl relies on this to put a local copy in the place of `fine`.
    SubbandTable& fine;
    SubbandTable& coarse;
};

QuantiserRange LumaRange(QuantiserState& state) {
    return {state.lumaTable, state.lumaCoarseTable};
}

QuantiserRange ChromaRange(QuantiserState& state) {
    return {state.chromaTable, state.chromaCoarseTable};
}

std::array<SubbandTable*, 4> TablesOf(QuantiserState& state) {
    return {&state.lumaTable, &state.lumaCoarseTable, &state.chromaTable, &state.chromaCoarseTable};
}

std::span<int> Bands(SubbandTable& table, int first, int end = kMaxSubbands) {
    return std::span(table).subspan(first, end - first);
}

void Multiply(std::span<int> quantisers, int factor) {
    for (int& q : quantisers) q *= factor;
}

// A high ratio means small samples and lowers the step, for finer quantisers; a low ratio raises
// it.
int AdaptiveStepChange(int qualityMode, float ratio) {
    struct Row {
        float from;
        bool includesBound;
        int atFive, atTen, otherwise;
    };
    constexpr Row kRows[] = {
        {7.5F, false, -4, -1, -4}, {6.5F, false, -2, -1, -4}, {5.5F, false, -1, -1, -2},
        {4.5F, false, 0, -1, -1},  {4.0F, true, 0, -1, 0},    {3.5F, true, 1, -1, 0},
        {3.0F, true, 2, -1, 0},    {2.5F, false, 3, -1, 1},   {2.5F, true, 3, 0, 1},
        {2.0F, true, 4, 0, 2},     {1.5F, true, 5, 1, 3},     {0.0F, true, 7, 3, 5},
    };
    // The rows go down in ratio, so the first match is the closest bound, and the last row takes
    // any ratio from 0 up. At exactly 2.5 the strict row is passed over for the one that includes
    // its bound, which matters in mode 10: the change is 0 there, but -1 just above.
    const Row& row = *std::ranges::find_if(kRows, [ratio](const Row& candidate) {
        return candidate.includesBound ? ratio >= candidate.from : ratio > candidate.from;
    });
    return qualityMode == 5 ? row.atFive : qualityMode == 10 ? row.atTen : row.otherwise;
}

void AdaptToCompression(QuantiserState& state, const QuantisedFrames& frames,
                        int64_t lastViewBytes) {
    if (state.qualityMode < kFirstAdaptiveQuality) return;
    // Before the first frame there is nothing to measure, so modes 5 and 6 get a starting step and
    // the others keep theirs.
    if (frames.width == 0) {
        if (state.qualityMode <= 6) state.adaptiveStep = state.qualityMode == 5 ? 8 : 4;
        return;
    }
    if (lastViewBytes <= 0 || state.qualityWord.UncompressedRate() != 0) return;
    const int64_t samples = int64_t{ChannelCountOf(frames.format)} * frames.width * frames.height;
    const int64_t frameBytes = samples * frames.precision / 8;
    float ratio = static_cast<float>(frameBytes) / static_cast<float>(lastViewBytes);
    // Three channels counted at full size make 3 samples a pixel, where 4:2:2 has 2, hence the
    // division by 1.5.
    if (!frames.hasEqualChannels) ratio /= 1.5F;
    // In mode 5, a ratio of 3.2 moves a step of 8 to 10. DetailScale then gives 18 instead of 16,
    // and at ten bits a fine quantiser of 8 becomes 9.
    state.adaptiveStep =
        std::clamp(state.adaptiveStep + AdaptiveStepChange(state.qualityMode, ratio), 0, 20);
}

/// The coarse end lies halfway to the level below.
void LoadPresets(QuantiserRange range, std::span<const SubbandTable> presets, int level) {
    // Levels 0 and 1 pair their row with itself, which makes both ends equal. At level 3, luma
    // band 11 has 8 in its own row and 16 in the one below, so its coarse end is 12.
    const SubbandTable& below = presets[level >= 2 ? level - 1 : level];
    range.fine = presets[level];
    for (int i = 0; i < kMaxSubbands; ++i) range.coarse[i] = std::midpoint(range.fine[i], below[i]);
}

/// In 16ths, for the fine tables' bands from 8 on.
int DetailScale(int qualityMode, int adaptiveStep) {
    if (qualityMode < kFirstAdaptiveQuality) return qualityMode == 4 ? 48 : 64;
    if (qualityMode > kFinestQuality) return 32;
    // Step 0 halves the presets (8 / 16) and step 16 makes them one and a half times as large (24
    // / 16). Steps above 16 change nothing here, but raise the chroma scale at twelve bits. The
    // finest mode takes two thirds, from 5 to 16.
    const int scale = std::min(adaptiveStep, 16) + 8;
    return qualityMode == kFinestQuality ? 2 * scale / 3 : scale;
}

void ScaleToTenBits(QuantiserState& state) {
    const int mode = state.qualityMode;
    for (SubbandTable* table : TablesOf(state)) {
        if (mode >= 4) {
            const int q = mode == 4 ? 3 : mode <= kFinestQuality ? 2 : 4;
            std::ranges::fill(Bands(*table, kTopBands, kDifferenceBands), q);
        }
        (*table)[kDifferenceBands] = 4;
    }
    const int scale = DetailScale(mode, state.adaptiveStep);
    for (const QuantiserRange range : {LumaRange(state), ChromaRange(state)}) {
        for (int& q : Bands(range.fine, kDifferenceBands + 1)) q = std::max(2, q * scale >> 4);
        // The coarse end grows by 4 whatever the mode, so the adaptive step moves the fine end
        // alone.
        Multiply(Bands(range.coarse, kDifferenceBands + 1), 4);
    }
}

// Comes on top of the scaling for ten bits: with a scale of 4, a coarse quantiser from band 11 on
// ends at 16 times its value for 8 bits.
void ScaleToTwelveBits(QuantiserRange range, int firstLevelScale) {
    for (SubbandTable* table : {&range.fine, &range.coarse}) {
        Multiply(Bands(*table, kMiddleBands, kDifferenceBands), 4);
        Multiply(Bands(*table, kFrameBands), firstLevelScale);
    }
}

void ScaleToTwelveBits(QuantiserState& state, int chromaScale) {
    ScaleToTwelveBits(LumaRange(state), 4);
    ScaleToTwelveBits(ChromaRange(state), chromaScale);
}

/// The difference of two fields gets more precision, at the cost of horizontal detail.
void FavourFieldDifference(QuantiserRange range, int level) {
    for (const int first : {kFrameBands, kOtherFrameBands}) {
        // Has to come before the scaling below, or the coarse table would take values that were
        // already scaled and scale them again.
        if (level == 2) std::copy_n(&range.fine[first + 1], 2, &range.coarse[first + 1]);
        for (SubbandTable* table : {&range.fine, &range.coarse}) {
            (*table)[first] = (*table)[first] * 3 / 2;
            (*table)[first + 1] = (*table)[first + 1] * 2 / 3;
        }
    }
}

/// A single frame has no difference wavelet, so its first level's bands come sooner.
void RenumberForSingleFrames(SubbandTable& table) {
    // Source and target don't overlap, so a second call on the same table changes nothing.
    std::copy_n(&table[kFrameBands], 3, &table[kDifferenceBands]);
}

void UseCustomQuantisers(QuantiserState& state, const CustomQuantisers& custom, QualityWord quality,
                         const QuantisedFrames& frames) {
    const SubbandTable& chroma = frames.hasEqualChannels ? custom.luma : custom.chroma;
    state.quantLimit = kQuantLimits[0];
    state.qualityMode = kCustomQuality;
    // With both ends equal, `rateScale` has no effect on these quantisers.
    state.lumaTable = state.lumaCoarseTable = custom.luma;
    state.chromaTable = state.chromaCoarseTable = chroma;
    state.bandCodingOverrides = custom.bandCoding;
    for (SubbandTable* table : TablesOf(state)) {
        // Limited before the scaling, so that the products still fit an int: 32767 times 4 and 4
        // again is 524272.
        for (int& q : *table) q = std::clamp(q, 0, int{INT16_MAX});
        if (frames.precision < 10) continue;
        (*table)[kDifferenceBands] = 4;
        Multiply(Bands(*table, kDifferenceBands + 2), 4);
    }
    if (frames.precision == 12) ScaleToTwelveBits(state, quality.ChromaScale());
}

int NextRateScale(int scale, int targetBits, int64_t lastSampleBits) {
    const int target = targetBits / 15;
    const int percent = target / 100;
    // The changes are in 256ths. With the default `targetBits`, the target is 1066666 bits and a
    // percent is 10666, so a sample of 1300000 bits is above 120 percent and moves a scale of 256
    // to 270. Between 95 percent and the target the scale rests.
    const int change = lastSampleBits > 120 * percent  ? 270
                       : lastSampleBits > target       ? 260
                       : lastSampleBits < 75 * percent ? 240
                       : lastSampleBits < 95 * percent ? 250
                                                       : 256;
    return std::clamp(scale * change >> 8, 256, 512);
}

bool HasBitRateLimit(const QuantiserState& state, const QuantisedFrames& frames) {
    return state.level > 0 && state.qualityMode <= 3 && frames.format == EncodedFormat::Yuv422 &&
           frames.width <= 1920 && frames.height <= 1080;
}

int NextOverloadSteps(int steps, int level, int64_t bitRate) {
    const int64_t limit = 90'000'000 + 20'000'000 * level;
    // At level 3 the limit is 150 million. A rate of 160 million takes 0 steps to 1 and then
    // holds; above 180 million each call adds one, from 0 straight to 2.
    if (bitRate > limit) return std::min(std::max(steps, 1) + (bitRate > limit * 12 / 10), 16);
    // The last step goes only below 80 percent of the limit, so that a rate close to the limit
    // doesn't switch the overload on and off.
    return steps > 0 && bitRate < (steps > 1 ? limit : limit * 8 / 10) ? steps - 1 : steps;
}

void Overload(QuantiserRange range, int steps, bool progressive) {
    if (steps == 0) return;
    range.fine = range.coarse;
    for (int i = kFrameBands; i < kMaxSubbands; ++i) {
        const bool isHorizontal = i == kFrameBands || i == kOtherFrameBands;
        // Step 1 gives 4 quarters, which is the plain coarse table, and step 5 doubles it. In
        // interlaced frames the other bands wait for step 9 and then grow by a quarter.
        const int quarters = progressive || isHorizontal ? steps + 3 : (steps - 1) / 8 + 4;
        range.fine[i] = range.fine[i] * quarters / 4;
    }
}

/// Walks the bands in the order of the sample, which is that of the tables.
void RequestQuantisers(const QuantiserState& state, QuantiserRange range, QualityWord quality,
                       ChannelTransform& transform) {
    const bool isLimited = transform.transformType == TransformType::FramePair;
    int subband = 0;
    // Counts a band on each call, so it has to run exactly once for each band, in order. A
    // `rateScale` of 256 gives the fine quantiser and 512 the coarse one.
    const auto nextIn256ths = [&] {
        ++subband;
        const int64_t fine = range.fine.at(subband);
        const int64_t q = 256 * fine + (state.rateScale - 256) * (range.coarse[subband] - fine);
        return isLimited ? 4 * std::min<int64_t>(q >> 2, state.quantLimit) : q;
    };
    // A wider dead zone is made up for by a smaller step.
    const auto forRounding = [mode = state.roundingMode](int64_t q) {
        // Mode 2 leaves the quantiser as it is, mode 3 takes three quarters of it, mode 4 two
        // thirds and mode 0 half.
        return mode == 0 ? q / 2 : q * mode / (2 * mode - 2);
    };
    // The shift by 10 takes off the 256ths and a further factor of 4, so a `bandScale` of 4 keeps
    // the quantiser unchanged. In a frame pair, level 1 rounds down to a multiple of 4: 10 becomes
    // 8.
    const auto next = [&](const WaveletImage& wavelet, int band) {
        const int64_t q = nextIn256ths();
        if (wavelet.waveletType == WaveletType::Temporal) return q >> 10;
        if (wavelet.level == 1) return forRounding(isLimited ? 4 * (q >> 10) : q >> 8);
        const int64_t scaled = q * wavelet.bandScale[band] >> 10;
        return quality.Has(QualityWord::kUnadjustedQuantisers) ? scaled : forRounding(scaled);
    };

    for (int slot = transform.waveletCount - 1; slot >= 0; --slot) {
        WaveletImage& wavelet = *transform.wavelets[slot];
        if (transform.transformType == TransformType::FieldPair) {
            if (slot == ChannelTransform::kTemporalSlot) continue;
            // Its lowpass band has a number, but is coded with a quantiser of its own.
            if (slot == ChannelTransform::kDifferenceSlot) ++subband;
        }
        // Starts at 1 because band 0 is the lowpass band, whose request is left alone.
        for (int band = 1; band < wavelet.bandCount; ++band) {
            wavelet.requestedQuant[band] =
                static_cast<int>(std::clamp<int64_t>(next(wavelet, band), 1, INT16_MAX));
        }
    }
}

}  // namespace

void SetQuantiserDefaults(QuantiserState& state) {
    // The new state is complete before it is assigned, so `rateScale` is still read from the old
    // one.
    state = {.lumaTable = kLumaPresets[0],
             .lumaCoarseTable = kLumaPresets[1],
             .chromaTable = kChromaPresets[0],
             .chromaCoarseTable = kChromaPresets[1],
             .rateScale = state.rateScale};
}

void SelectQuantisation(QuantiserState& state, QualityWord quality, const QuantisedFrames& frames,
                        int64_t lastViewBytes) {
    state.qualityWord = quality;
    state.roundingMode = quality.RoundingMode();
    // Uncompressed samples take the place of the level with an adaptive mode, and so use the row
    // of level 3.
    state.qualityMode = quality.UncompressedRate() != 0 ? kFirstAdaptiveQuality : quality.Level();
    state.level = state.qualityMode > kFinestQuality ? 0 : std::min(state.qualityMode, 3);
    state.quantLimit = kQuantLimits[state.level];
    // Needs the mode and the quality word set above, and has to precede the scaling, which reads
    // `adaptiveStep`.
    AdaptToCompression(state, frames, lastViewBytes);

    LoadPresets(LumaRange(state), kLumaPresets, state.level);
    LoadPresets(ChromaRange(state), frames.hasEqualChannels ? kLumaPresets : kChromaPresets,
                state.level);
    if (frames.precision >= 10) ScaleToTenBits(state);
    if (frames.precision == 12) {
        const int raised = quality.ChromaScale() + std::max(state.adaptiveStep - 16, 0);
        ScaleToTwelveBits(state, std::min(raised, 8));
    }
    if (!frames.progressive) {
        FavourFieldDifference(LumaRange(state), state.level);
        FavourFieldDifference(ChromaRange(state), state.level);
    }
    if (frames.groupLength > 1) return;
    // Comes last, since the steps above go by the numbering of a group.
    for (SubbandTable* table : TablesOf(state)) RenumberForSingleFrames(*table);
}

void ApplyEncoderSettings(QuantiserState& state, QualityWord quality, const QuantisedFrames& frames,
                          int64_t lastViewBytes, const CustomQuantisers* custom) {
    if (custom) {
        UseCustomQuantisers(state, *custom, quality, frames);
    } else if (quality.Level() != 0) {
        SelectQuantisation(state, quality, frames, lastViewBytes);
    }
    if (frames.groupLength > 1) return;
    // Needed for custom tables; after SelectQuantisation it repeats a copy that changes nothing.
    for (SubbandTable* table : TablesOf(state)) RenumberForSingleFrames(*table);
    RenumberForSingleFrames(state.bandCodingOverrides);
}

void UpdateRateControl(QuantiserState& state, ChannelTransform& transform, int channel,
                       const QuantisedFrames& frames, QualityWord quality, int64_t lastSampleBits,
                       float frameRate) {
    if (channel == 0) {
        state.rateScale = state.level == 0
                              ? NextRateScale(state.rateScale, state.targetBits, lastSampleBits)
                              : QuantiserState::kUnitRateScale;
    }
    // A copy, so that an overload coarsens this group alone and doesn't build up in the state from
    // call to call.
    SubbandTable fine = channel == 0 ? state.lumaTable : state.chromaTable;
    const QuantiserRange range = {fine,
                                  channel == 0 ? state.lumaCoarseTable : state.chromaCoarseTable};
    if (HasBitRateLimit(state, frames)) {
        // An unknown or unlikely frame rate counts as 30. A sample of 12000000 bits for a group of
        // 2 then makes 180 million bits a second.
        const double rate = frameRate > 10 && frameRate < 120 ? frameRate : 30;
        const auto bitRate = static_cast<int64_t>(lastSampleBits * rate / frames.groupLength);
        if (channel == 0) {
            state.overloadSteps = NextOverloadSteps(state.overloadSteps, state.level, bitRate);
        }
        Overload(range, state.overloadSteps, frames.progressive);
    }
    RequestQuantisers(state, range, quality, transform);
}

}  // namespace ZARN::Codec
