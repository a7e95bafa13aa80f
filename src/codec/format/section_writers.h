// The headers and trailers of a sample's sections. Each header with data after it opens a chunk,
// which its trailer closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/format/bitstream_writer.h"
#include "codec/format/sample_header.h"

namespace ZARN::Codec {

/// The whole sample that stands for the first frame of a stream of groups.
void WriteSequenceHeader(BitstreamWriter& writer, const SampleHeader& header);

/// The whole sample that stands for a frame whose group is not complete yet.
void WriteFrameHeader(BitstreamWriter& writer, const SampleHeader& header, int frameIndex);

// These two return the offset of the index table, whose words are to be replaced by the channels'
// sizes.

size_t WriteGroupHeader(BitstreamWriter& writer, const SampleHeader& header,
                        const PrescaleShifts& prescale, bool isDefaultPrescale);
size_t WriteIntraFrameHeader(BitstreamWriter& writer, const SampleHeader& header,
                             const PrescaleShifts& prescale, bool isDefaultPrescale);

void WriteFrameFlagTags(BitstreamWriter& writer, const SampleHeader& header);
/// Marks a progressive frame, and writes nothing for an interlaced one.
void WriteTag68Flag(BitstreamWriter& writer, const SampleHeader& header);

void WriteGroupTrailer(BitstreamWriter& writer);
/// The end of an intra frame.
void WriteFrameTrailer(BitstreamWriter& writer);

/// A chunk of the visible tuples of a `MetadataBlock`, or nothing if there are none.
void WriteMetadataChunk(BitstreamWriter& writer, std::span<const uint8_t> tuples);
/// Room in which a later tool can add tuples without moving the rest of the sample.
void WriteFreeMetadataChunk(BitstreamWriter& writer);

void WriteChannelHeader(BitstreamWriter& writer, int channel);

void WriteLowpassHeader(BitstreamWriter& writer, const LowpassHeader& header);
void WriteLowpassDataMarker(BitstreamWriter& writer);
void WriteLowpassTrailer(BitstreamWriter& writer);

void WriteHighpassHeader(BitstreamWriter& writer, const HighpassHeader& header);
void WriteHighpassTrailer(BitstreamWriter& writer);

/// `withEscapes` adds the words that `WriteEscapeValues` fills in, and the result is their offset.
size_t WriteBandHeader(BitstreamWriter& writer, const BandHeader& header, bool withEscapes = false);
void WriteBandDataEnd(BitstreamWriter& writer);
void WriteBandTrailer(BitstreamWriter& writer);
/// After the band's trailer. More values than one chunk holds fail the stream.
void WriteEscapeValues(BitstreamWriter& writer, size_t placeholders, int threshold,
                       std::span<const int16_t> values);

}  // namespace ZARN::Codec
