// Resamples frames through a mesh.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/colour/geometry/geo_mesh.h"
#include "codec/colour/parameters/frame_view.h"

namespace ZARN::Codec {

/// The source of every output pixel, for frames of at most 65535 pixels a side.
struct GeoMeshCache {
    struct Entry {
        uint16_t x = 0, y = 0;
        uint8_t xFraction = 0, yFraction = 0;  ///< In 256ths.
        /// For a pixel that is filled from the border: its neighbour's share, in 256ths.
        uint8_t blend = 0;
        bool outside = false;
    };

    // As in the mesh.
    FrameSize source;
    FrameSize destination;
    bool edgeBlend = false;

    std::vector<Entry> entries;

    const Entry* Row(int y) const { return &entries[static_cast<size_t>(y) * destination.width]; }
};

/// Room for the mesh's cache; nothing if either of its frames is empty or too large.
std::optional<GeoMeshCache> AllocGeoMeshCache(const GeoMesh& mesh);

enum class WarpStatus { Done = 0, UnhandledFormat = 128, FormatsDiffer = 256 };

/// `CbYCrY8`, `YCbYCr8`, `Bgra8`, `Argb16`, `Rgb16`, `Rgb13` and `Rgba13`.
bool CanWarp(CodecPixelFormat format);

// Threads may share these out by rows or columns. Frames have the sizes in the cache.

void BuildGeoMeshCache(GeoMeshCache& cache, const GeoMesh& mesh, int firstRow, int endRow);
WarpStatus ApplyGeoMesh(const GeoMeshCache& cache, const FrameView& source,
                        const FrameView& destination, int firstRow, int endRow);
/// Smears the filled pixels vertically, from the middle row outwards.
void BlendGeoMeshBorder(const GeoMeshCache& cache, const FrameView& frame, int firstColumn,
                        int endColumn);

}  // namespace ZARN::Codec
