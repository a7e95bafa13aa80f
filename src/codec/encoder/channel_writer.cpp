/*
 * Codes the bands of one channel's wavelets into the bitstream. `WriteChannel` makes one
 * `ChannelWriter`, which carries a running subband number, so the bands must be written in stream
 * order or their numbers no longer fit. The smallest wavelet's lowpass goes out first; then each
 * wavelet's highpass section decides band by band between run coding, raw values, byte planes, a
 * run of zeros or an empty band. Run-coded values pass through `WriteRuns`, which covers the
 * padding of the rows as well as their samples.
 */
#include "codec/encoder/channel_writer.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "codec/encoder/run_coder.h"
#include "codec/format/section_writers.h"
#include "codec/pixel/samples.h"
#include "codec/wavelet/forward_rows.h"

namespace ZARN::Codec {
namespace {

/// A band with escapes codes larger magnitudes as one more than this, and stores them after it.
constexpr int kLargestCoded = 250;

struct Band {
    const WaveletImage& wavelet;
    int index;

    std::span<const int16_t> Row(int row) const {
        return {wavelet.Row(index, row), static_cast<size_t>(wavelet.width)};
    }
};

bool IsConstant(const Band& band) {
    const auto isLikeFirst = [first = band.Row(0)[0]](int16_t value) { return value == first; };
    for (int row = 0; row < band.wavelet.height; ++row) {
        if (!std::ranges::all_of(band.Row(row), isLikeFirst)) return false;
    }
    return true;
}

void WriteRawValues(BitstreamWriter& writer, const Band& band) {
    for (int row = 0; row < band.wavelet.height; ++row) {
        const std::span<const int16_t> values = band.Row(row);
        const std::span<uint8_t> room = BitstreamReserve(writer, values.size_bytes());
        for (int x = 0; x < std::ssize(room) / 2; ++x) {
            StoreWord(room.data(), x, __builtin_bswap16(values[x]));
        }
    }
}

/// `valuesOf(row)` gives what is coded for a row of the band, and is called in order.
void WriteRuns(BitstreamWriter& writer, const Band& band, int codebookSet, auto valuesOf) {
    RunCoder coder(writer, codebookSet);
    for (int row = 0; row < band.wavelet.height; ++row) {
        coder.Append(valuesOf(band.Row(row)));
        // The runs cover the whole stride: with a width of 60 and a stride of 64, four zeros
        // follow each row. A reader that counts positions by stride would lose its place without
        // them.
        coder.AppendZeros(band.wavelet.Stride() - band.wavelet.width);
    }
    coder.Finish();
}

/// Divides by `q`, and then codes `policy(value)` for each value in order.
void WriteMappedRuns(BitstreamWriter& writer, const Band& band, int codebookSet, int q,
                     auto policy) {
    // One buffer serves all rows, because quantising works in place and the band is const. The
    // span that is returned holds only until the next row is mapped.
    std::vector<int16_t> mapped;
    WriteRuns(writer, band, codebookSet, [&](std::span<const int16_t> row) {
        mapped.assign(row.begin(), row.end());
        QuantiseRow(mapped.data(), band.wavelet.width, q);
        for (int16_t& value : mapped) value = static_cast<int16_t>(policy(value));
        return std::span<const int16_t>(mapped);
    });
}

void EncodeCoefficientRuns(BitstreamWriter& writer, const Band& band, int codebookSet) {
    WriteRuns(writer, band, codebookSet, [](std::span<const int16_t> row) { return row; });
}

/// Returns the values that escaped, dequantised.
std::vector<int16_t> EncodeCoefficientRunsScaled(BitstreamWriter& writer, const Band& band,
                                                 int codebookSet) {
    const int q = band.wavelet.bandQuant[band.index];
    std::vector<int16_t> escapes;
    // A divisor of 1 is passed, since `q` only serves to scale the escapes back. With a `q` of 4,
    // 300 is coded as 251 and escapes as 1200, -300 is coded as -251 and escapes as -1200, while
    // 250 is coded as it is.
    WriteMappedRuns(writer, band, codebookSet, 1, [&](int value) {
        if (std::abs(value) > kLargestCoded) escapes.push_back(static_cast<int16_t>(value * q));
        return std::clamp(value, -kLargestCoded - 1, kLargestCoded + 1);
    });
    return escapes;
}

/// Low bytes, then high bytes. Small negative values go whole into the first pass, so that the
/// second is mostly zeros.
void EncodeCoefficientRuns8(BitstreamWriter& writer, const Band& band, int q) {
    const auto isWhole = [](int value) { return std::abs(value) <= UINT8_MAX; };
    // Both passes quantise the band afresh, so they split the same values. 1000 gives 232 and then
    // 3; -1000 gives 24 and then 252, which make 64536, or -1000 in 16 bits; -3 gives -3 and then
    // 0.
    WriteMappedRuns(writer, band, kLinearCodebookSet, q,
                    [&](int value) { return isWhole(value) ? value : value & 0xFF; });
    WriteBandDataEnd(writer);
    WriteMappedRuns(writer, band, kLinearCodebookSet, q,
                    [&](int value) { return isWhole(value) ? 0 : value >> 8 & 0xFF; });
}

// Serves one channel only, because `subband` starts at 0 and is never set back. Keeps references
// to the writer, header and overrides, which must outlive it.
class ChannelWriter {
public:
    ChannelWriter(BitstreamWriter& writer, const SampleHeader& header,
                  const SubbandTable& overrides)
        : writer(writer), header(header), overrides(overrides) {}

    void EncodeLowpassBand(const WaveletImage& wavelet) {
        const Band band = {wavelet, 0};
        WriteLowpassHeader(
            writer, {.level = wavelet.level, .width = wavelet.width, .height = wavelet.height});
        WriteLowpassDataMarker(writer);
        if (header.quality.Has(QualityWord::kConstantLowpass) && wavelet.width % 2 == 0 &&
            IsConstant(band)) {
            // Four words replace the samples: an 8 by 4 band of 512s becomes -1, 512, 8, 4.
            for (const int word : {-1, int{band.Row(0)[0]}, wavelet.width, wavelet.height}) {
                BitstreamWriteWord(writer, word);
            }
        } else {
            WriteRawValues(writer, band);
        }
        WriteLowpassTrailer(writer);
    }

    void EncodeHighpassBands(const WaveletImage& wavelet, int slot) {
        WriteHighpassHeader(writer, {.waveletType = wavelet.waveletType,
                                     .index = slot + 1,
                                     .level = wavelet.level,
                                     .bandCount = wavelet.bandCount,
                                     .width = wavelet.width,
                                     .height = wavelet.height,
                                     .scale = wavelet.bandScale[0]});
        const bool isGroup = header.transformType == TransformType::FieldPair;
        if (isGroup && slot == ChannelTransform::kDifferenceSlot) {
            // The lowpass of the difference of two frames is too large for a codebook.
            const bool inBytes = header.quality.Has(QualityWord::kBytePlanes);
            inBytes ? WriteBytePlanes({wavelet, 0}) : WriteBandUncoded({wavelet, 0});
        }
        // Band 0 is a lowpass and no part of this loop: the smallest wavelet's has already been
        // written, and the difference slot's was written just above.
        for (int index = 1; index < wavelet.bandCount; ++index) {
            const Band band = {wavelet, index};
            if (isGroup && slot == ChannelTransform::kTemporalSlot) {
                WriteEmptyBand(band);
            } else if (isGroup && wavelet.level == 1 && IsNearlyFull()) {
                WriteBandAsZeroRun(band);
            } else {
                EncodeHighpassBand(band);
            }
        }
        WriteHighpassTrailer(writer);
    }

private:
    struct Coding {
        BandCodingMode mode = {kCubicCodebookSet};
        bool hasEscapes = false;
    };

    bool IsNearlyFull() const {
        // Whole numbers keep the limit exact: in a buffer of 1000 bytes, 800 is not yet nearly
        // full and 801 is.
        return BitstreamByteCount(writer) * 100 > writer.buffer.size() * 80;
    }

    /// Deltas add up along a row, so they must be coded exactly.
    Coding CodingOf(int number) const {
        constexpr int kAsDeltas = 0x10;
        constexpr int kWithEscapes = 0x20;
        // The numbers are those that `subband` hands out, starting at 1, so writing bands in
        // another order would move this choice to the wrong band.
        const bool isFieldDifference =
            !header.progressive &&
            (header.groupLength == 1 ? number == 8 : number == 12 || number == 15);
        const int wish = overrides[number] & 0x3F;

        Coding coding;
        // Later lines refine earlier ones. A wish of 0x20 for a field difference keeps its deltas,
        // as the second line copies `deltas`; a wish that is just a codebook number swaps the
        // codebook and leaves deltas and escapes alone.
        if (isFieldDifference || (wish & kAsDeltas)) coding = {{kLinearCodebookSet, true}, true};
        if (wish & kWithEscapes) coding = {{kLinearCodebookSet, coding.mode.deltas}, true};
        if (wish == kCubicCodebookSet || wish == kLinearCodebookSet) coding.mode.codebookSet = wish;
        return coding;
    }

    BandHeader HeaderOf(const Band& band, int number, BandCodingMode mode) const {
        return {.band = band.index,
                .codingMode = mode,
                .width = band.wavelet.width,
                .height = band.wavelet.height,
                .subband = number,
                .quantization = band.wavelet.bandQuant[band.index],
                .scale = band.wavelet.bandScale[band.index]};
    }

    void EncodeHighpassBand(const Band& band) {
        const Coding coding = CodingOf(++subband);
        const BandHeader bandHeader = HeaderOf(band, subband, coding.mode);
        // The escapes are known only after the band is coded, so the header leaves placeholders
        // that `WriteEscapeValues` is given at the end.
        const size_t placeholders = WriteBandHeader(writer, bandHeader, coding.hasEscapes);
        std::vector<int16_t> escapes;
        if (coding.hasEscapes) {
            escapes = EncodeCoefficientRunsScaled(writer, band, coding.mode.codebookSet);
        } else {
            EncodeCoefficientRuns(writer, band, coding.mode.codebookSet);
        }
        WriteBandTrailer(writer);
        // The limit is in dequantised units like the escapes: 250 with a quantiser of 4 gives
        // 1000.
        WriteEscapeValues(writer, placeholders, kLargestCoded * bandHeader.quantization, escapes);
    }

    void WriteBandUncoded(const Band& band) {
        const BandCodingMode mode = CodingOf(++subband).mode;
        BandHeader bandHeader = HeaderOf(band, subband, mode);
        bandHeader.method = EncodingMethod::Raw;
        WriteBandHeader(writer, bandHeader);
        WriteRawValues(writer, band);
        RunCoder(writer, mode.codebookSet).Finish();
        WriteBandTrailer(writer);
    }

    void WriteBytePlanes(const Band& band) {
        BandHeader bandHeader = HeaderOf(band, ++subband, {kLinearCodebookSet});
        bandHeader.method = EncodingMethod::BytePlanes;
        // The band is divided while it is written, so the header has to name this divisor in place
        // of the wavelet's own.
        bandHeader.quantization = header.quality.BytePlaneQuantiser();
        WriteBandHeader(writer, bandHeader);
        EncodeCoefficientRuns8(writer, band, bandHeader.quantization);
        WriteBandTrailer(writer);
    }

    void WriteBandAsZeroRun(const Band& band) {
        // The band takes its number as usual, so the ones after it are numbered the same whether
        // or not it was dropped.
        const BandCodingMode mode = CodingOf(++subband).mode;
        WriteBandHeader(writer, HeaderOf(band, subband, mode));
        RunCoder coder(writer, mode.codebookSet);
        coder.AppendZeros(band.wavelet.Stride() * (band.wavelet.height - 1) + band.wavelet.width);
        coder.Finish();
        WriteBandTrailer(writer);
    }

    void WriteEmptyBand(const Band& band) {
        // `subband` is left alone, so empty bands don't use up a number.
        WriteBandHeader(writer, HeaderOf(band, kEmptySubband, {kCubicCodebookSet}));
        WriteBandTrailer(writer);
    }

    BitstreamWriter& writer;
    const SampleHeader& header;
    const SubbandTable& overrides;
    int subband = 0;  ///< The last one written.
};

}  // namespace

void WriteChannel(BitstreamWriter& writer, const ChannelTransform& transform,
                  const SampleHeader& header, const SubbandTable& bandCodingOverrides) {
    ChannelWriter channel(writer, header, bandCodingOverrides);
    channel.EncodeLowpassBand(transform.Top());
    for (int slot = transform.waveletCount - 1; slot >= 0; --slot) {
        channel.EncodeHighpassBands(*transform.wavelets[slot], slot);
    }
}

}  // namespace ZARN::Codec
