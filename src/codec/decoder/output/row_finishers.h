#pragma once

#include "codec/decoder/output/output_picture.h"
#include "codec/decoder/transform/plane_source.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// The channels of a sample that an output format has a use for.
int ChannelsNeeded(EncodedFormat encoded, CodecPixelFormat output);

/// Writes a 4:2:2, RGB or RGBA source in any format for which `CanPack` holds.
void WriteOutputRows(const PlaneSource& source, const OutputPicture& picture, WorkerPool& pool);

}  // namespace ZARN::Codec
