/*
 * Transfers a video sample description and its extension atoms, and converts the compressor name
 * to and from its counted 32-byte field. The colour atom decides which of its neighbours are
 * written.
 */
#include "movie/atoms/video_description.h"

#include <algorithm>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

void PixelAspectAtom::Transfer(AtomStream& stream) {
    stream.Fields(HorizontalSpacing, VerticalSpacing);
}

void GammaAtom::Transfer(AtomStream& stream) {
    stream.Fields(Gamma);
}

void ColorAtom::Transfer(AtomStream& stream) {
    stream.Fields(ColorParamType);
    // Without indices the payload has no known fields, so the rest is kept as bytes.
    if (!HasIndices()) return stream.Rest(Profile);
    stream.Fields(Indices.primaries, Indices.transferFunction, Indices.matrix);
    if (ColorParamType == kIndicesAndRange) stream.Fields(RangeFlags);
}

void FieldsAtom::Transfer(AtomStream& stream) {
    stream.Fields(Fields, Detail);
}

void ClearApertureAtom::Transfer(AtomStream& stream) {
    stream.Fields(Width, Height, HorizontalOffset, VerticalOffset);
}

void VideoSampleDescription::SetCompressorName(std::string_view name) {
    name = name.substr(0, CompressorName.size() - 1);
    // The assignment also zeroes the rest, so no longer earlier name shows through. `Ondaline HD`
    // gives a count of 11, 11 characters and 20 zeros.
    CompressorName = {static_cast<uint8_t>(name.size())};
    std::ranges::copy(name, CompressorName.begin() + 1);
}

std::string VideoSampleDescription::GetCompressorName() const {
    // A count beyond the text is harmless, as `substr` stops at the end.
    return TextOf(std::span(CompressorName).subspan(1)).substr(0, CompressorName.front());
}

void VideoSampleDescription::Transfer(AtomStream& stream) {
    stream.Fields(Version, RevisionLevel, Vendor, TemporalQuality, SpatialQuality, Width, Height,
                  HorizontalResolution, VerticalResolution, DataSize, FrameCount, CompressorName,
                  Depth, ColorTableID);
    stream.Last(Color);
    // Tests `Color`, so it must follow that transfer. A parse takes both atoms beside any colour
    // type.
    if (stream.Reading() || !Color || Color->ColorParamType == ColorAtom::kIndices) {
        stream.Last(PixelAspect);
        stream.Last(Fields);
    }
    stream.Last(Gamma);
    stream.Last(ClearAperture);
    // Skipped when reading, which leaves both records to `Others` below.
    if (!stream.Reading()) {
        stream.Last(AVCC);
        stream.Last(HVCC);
    }
    stream.Others(OtherAtoms);
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
