// Chooses the quantiser of each band from the quality word and from the size of earlier samples.
#pragma once

#include <array>
#include <cstdint>

#include "codec/format/quality_word.h"
#include "codec/format/sample_header.h"
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {

/// By subband: 0 is the lowpass band, then the others in the order of a group's sample.
using SubbandTable = std::array<int, kMaxSubbands>;

/// A caller's own quantisers, in place of those of a quality level. The values are for 8 bits.
struct CustomQuantisers {
    SubbandTable luma{};
    SubbandTable chroma{};
    /// 0 leaves a band's coding as it is. 1 or 2 names the codebook set, 0x20 adds escapes for
    /// large values, and 0x10 does so and marks the band as deltas.
    SubbandTable bandCoding{};
};

/// What the choice of quantisers depends on in a stream.
struct QuantisedFrames {
    int width = 0;  ///< 0 until there is a frame.
    int height = 0;
    EncodedFormat format = EncodedFormat::Yuv422;
    bool hasEqualChannels = false;
    int precision = 8;
    int groupLength = 1;
    bool progressive = true;
};

struct QuantiserState {
    static constexpr int kUnitRateScale = 256;

    QualityWord qualityWord;
    int qualityMode = 0;  ///< The quality level as it was asked for.
    int level = 0;        ///< The row of presets that it stands for, 0 to 3.
    int roundingMode = 2;
    int quantLimit = 3072;
    int targetBits = 16'000'000;  ///< What level 0 aims at for 15 samples.

    // Luma is channel 0, chroma the others. Rate control moves from a table to its coarse one.
    SubbandTable lumaTable{};
    SubbandTable lumaCoarseTable{};
    SubbandTable chromaTable{};
    SubbandTable chromaCoarseTable{};
    SubbandTable bandCodingOverrides{};

    int adaptiveStep = 0;   ///< 0 to 20; rises while samples compress badly.
    int overloadSteps = 0;  ///< 0 to 16; rises while the bit rate is above its limit.
    /// At level 0: from the fine tables at 256 to the coarse ones at 512.
    int rateScale = kUnitRateScale;
};

/// Comes before any other use. Forgets everything but `rateScale`.
void SetQuantiserDefaults(QuantiserState& state);

/// Fills the tables for `quality`. `lastViewBytes` is the size of the last sample for each view, or
/// 0 if there has been none.
void SelectQuantisation(QuantiserState& state, QualityWord quality, const QuantisedFrames& frames,
                        int64_t lastViewBytes);

/// Readies the tables for one sample: from `custom` if there is one, or else from `quality` unless
/// its level is 0.
void ApplyEncoderSettings(QuantiserState& state, QualityWord quality, const QuantisedFrames& frames,
                          int64_t lastViewBytes, const CustomQuantisers* custom);

/// Sets the `requestedQuant` of a channel's wavelets for the next group, each to at least 1.
/// Channel 0 comes first and moves the rate control on. An unknown `frameRate` is 0.
void UpdateRateControl(QuantiserState& state, ChannelTransform& transform, int channel,
                       const QuantisedFrames& frames, QualityWord quality, int64_t lastSampleBits,
                       float frameRate);

}  // namespace ZARN::Codec
