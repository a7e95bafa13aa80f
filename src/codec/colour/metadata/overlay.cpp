/*
 * Records what metadata asks to have drawn, without drawing it. ApplyOverlayTuple stores texts and
 * words itself and passes other tags through FloatsOfTag to ReadFloats, which writes straight into
 * the settings. AddDisplayText lists a block's text and copies the style as it stands, so style
 * tuples have to be applied before it if the snapshot is to include them.
 */
#include "codec/colour/metadata/overlay.h"

#include <algorithm>
#include <cmath>

#include "codec/colour/parameters/color_parameters.h"

namespace ZARN::Codec {
namespace {

constexpr size_t kMaxDisplayTexts = 64;
constexpr size_t kMaxDisplayText = 63;
constexpr size_t kMaxText = 127;
constexpr size_t kMaxImageName = 255;

uint32_t ToolNamedBy(std::string_view text) {
    using namespace OverlayToolFlags;
    if (text == "Tool:Histogram") return kHistogram;
    if (text == "Tool:Waveform") return kWaveform;
    if (text == "Tool:Vectorscope" || text == "Tool:Vectorscope2") return kVectorscope;
    return text.starts_with("Tool:Grid") ? kGrid : 0;
}

// The spans point into `settings` itself. An unknown tag yields an empty one, which makes
// ReadFloats do nothing. The position tags rely on `overlayPositions` holding at least two values.
std::span<float> FloatsOfTag(OverlaySettings& settings, uint32_t code) {
    OverlayStyle& style = settings.style;
    switch (code) {
        case TupleCode("DFSZ"): return {&style.overlayFontSize, 1};
        case TupleCode("DSWD"): return {&style.overlayStrokeWidth, 1};
        case TupleCode("DPLX"): return {&style.overlayParallax, 1};
        case TupleCode("DFCL"): return style.overlayFontColor;
        case TupleCode("DBCL"): return style.overlayBackColor;
        case TupleCode("DSCL"): return style.overlayStrokeColor;
        case TupleCode("DPOS"): return {style.overlayPositions.data(), 2};
        case TupleCode("DXPS"): return {&style.overlayPositions[0], 1};
        case TupleCode("DYPS"): return {&style.overlayPositions[1], 1};
        case TupleCode("DPNS"): return style.overlayImageSize;
        case TupleCode("DASF"): return settings.actionSafe;
        case TupleCode("DTSF"): return settings.titleSafe;
        case TupleCode("DOSF"): return settings.overlaySafe;
        default: return {};
    }
}

}  // namespace

std::string FormatOverlayText(std::span<const uint8_t> block) {
    std::string text;
    // The last DTAG or DFFM in the block wins, and a block with neither gives an empty text. A
    // DTAG of "TIMC" becomes "TAG:TIMC".
    for (const MetadataTuple& tuple : MetadataTuples(block)) {
        if (tuple.code == TupleCode("DTAG")) text = "TAG:" + std::string(tuple.Text().substr(0, 4));
        if (tuple.code == TupleCode("DFFM")) text = tuple.Text().substr(0, kMaxDisplayText);
    }
    return text;
}

uint32_t AddDisplayText(OverlaySettings& settings, std::span<const uint8_t> block) {
    const std::string text = FormatOverlayText(block);
    std::vector<std::string>& texts = settings.displayTexts;
    // A repeated text, or one too many, leaves both the list and the snapshot alone. The tool
    // flags are still returned, so a second "Tool:Histogram" yields kHistogram again.
    if (texts.size() < kMaxDisplayTexts && std::ranges::find(texts, text) == texts.end()) {
        texts.push_back(text);
        settings.snapshot = settings.style;
    }
    return ToolNamedBy(text);
}

void ApplyOverlayTuple(OverlaySettings& settings, const MetadataTuple& tuple) {
    OverlayStyle& style = settings.style;
    switch (tuple.code) {
        case TupleCode("DTAG"):
            // DTAG and DFFM each clear what the other set, so the later of the two decides what is
            // shown.
            style.overlayTag = tuple.Word();
            style.overlayText.clear();
            break;
        case TupleCode("DFFM"):
            style.overlayTag = 0;
            style.overlayText = tuple.Text().substr(0, kMaxText);
            break;
        case TupleCode("DFNT"): style.overlayFont = tuple.Text().substr(0, kMaxText); break;
        case TupleCode("DFMT"): style.overlayFormat = tuple.Text().substr(0, kMaxText); break;
        case TupleCode("DPNG"): style.overlayImage = tuple.Text().substr(0, kMaxImageName); break;
        case TupleCode("DJST"): style.overlayJustify = tuple.Word(); break;
        default: ReadFloats(tuple, FloatsOfTag(settings, tuple.code));
    }
}

void ReadFloats(const MetadataTuple& tuple, std::span<float> values) {
    // The division drops an incomplete float: 10 bytes hold two. Values beyond the tuple's end
    // keep what they had, as do those whose new number is skipped.
    for (size_t i = 0; i < std::min(values.size(), tuple.data.size() / sizeof(float)); ++i) {
        if (std::isfinite(tuple.Float(i))) values[i] = tuple.Float(i);
    }
}

}  // namespace ZARN::Codec
