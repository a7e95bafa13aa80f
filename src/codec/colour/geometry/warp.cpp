/*
 * Turns a mesh into one table entry per output pixel and resamples frames with that table. An
 * entry holds a source pixel, two fractions in 256ths and a blend strength, or a mark that the
 * pixel is black. Building costs a grid lookup for each pixel, while applying is integer
 * arithmetic alone, so a table can serve many frames. Points beyond the border are pulled back
 * with some noise, and their blend smears them first along the row and then, in a separate pass,
 * outwards from the middle row.
 */
#include "codec/colour/geometry/warp.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "codec/colour/parameters/numeric.h"
#include "codec/pixel/dither.h"

namespace ZARN::Codec {
namespace {

using Entry = GeoMeshCache::Entry;

// One in fixed point; a fraction below it runs from 0 to 255 and fits a byte.
constexpr int kOne = 256;
constexpr double kFarAway = 1e6;

/// How far `position` lies before 0 or after `last`. Rounding errors do not count.
double Overshoot(double position, double last) {
    // Keeps the sign. With `last` at 99, a position of -3 gives -3, 101 gives 2 and 99.01 gives 0.
    const double distance = position - std::clamp(position, 0.0, last);
    return std::abs(distance) > 1.0 / 64 ? distance : 0;
}

/// Moves a point that is `distance` outside one border along that border, by a random amount, and
/// returns the blend for it.
int Scatter(double& along, double distance, int size, RowNoise& noise) {
    // For a distance of 2, a noise value of 0 moves the point by 2, and one of `INT16_MAX` by 2 -
    // 8 = -6.
    along += distance - std::trunc(std::trunc(4 * distance) * noise.Next() / INT16_MAX);
    const double pixels = distance < 0 ? -distance : distance - 1;
    // Grows in steps of 32 with the distance: 10 pixels past the right edge of a 1920 frame, 1 + 9
    // * 256 / 1920 truncates to 2 and gives 64. The cap of 200 leaves a pixel at least 56 / 256 of
    // its own value.
    return std::min(32 * TruncateInto(1 + pixels * kOne / size, 0, kOne), 200);
}

Entry MakeEntry(const GeoMeshCache& cache, MeshPoint point, RowNoise& noise) {
    // Written as a negation so that NaN coordinates also count as outside.
    if (!(std::abs(point.x) < kFarAway && std::abs(point.y) < kFarAway)) return {.outside = true};
    const int width = cache.source.width;
    const int height = cache.source.height;
    // Both are worked out anew at each call, since the scattering below moves the point.
    const auto outsideX = [&] { return cache.source.Wraps() ? 0 : Overshoot(point.x, width - 1); };
    // A panorama's last row reaches down to the pole.
    const auto outsideY = [&] {
        return Overshoot(point.y, cache.source.Wraps() ? height : height - 1);
    };
    if (!cache.edgeBlend && (outsideX() != 0 || outsideY() != 0)) return {.outside = true};

    int blend = 0;
    if (const double distance = outsideX(); distance != 0) {
        blend = Scatter(point.y, distance, width, noise);
        point.x -= distance;
    }
    // Has to follow the sideways step, which may have pushed `point.y` out of the frame. In a
    // corner this blend replaces the other. `point.y` needs no correction, as the clamp below
    // brings it to the border.
    if (const double distance = outsideY(); distance != 0) {
        blend = Scatter(point.x, distance, height, noise);
    }
    // `floor` also handles the left side: -10 in a width of 100 becomes 90.
    if (cache.source.Wraps()) point.x -= std::floor(point.x / width) * width;
    // Rounded to the nearest 256th: 10.25 becomes 2624, which is column 10 with a fraction of 64.
    // In a panorama the limit is a full width, which the remainder below turns into column 0.
    const int x =
        TruncateInto(point.x * kOne + 0.5, 0, (cache.source.Wraps() ? width : width - 1) * kOne);
    const int y = TruncateInto(point.y * kOne + 0.5, 0, (height - 1) * kOne);
    return {static_cast<uint16_t>(x / kOne % width), static_cast<uint16_t>(y / kOne),
            static_cast<uint8_t>(x % kOne), static_cast<uint8_t>(y % kOne),
            static_cast<uint8_t>(blend)};
}

/// A pixel of `Channels` samples. In 4:2:2 that is its luma and, by turns, Cb or Cr.
template <typename SampleType, int Channels>
struct Layout {
    using Sample = SampleType;
    static constexpr int kChannels = Channels;

    std::array<Sample, Channels> black;
    // The channel whose neighbour of the same kind is two pixels away; -1 if there is none.
    int chromaChannel = -1;
    bool blendsAlongRows = true;
};

/// Calls `visit` with the layout of `format`; false if there is none.
template <typename Visit>
bool WithLayout(CodecPixelFormat format, Visit visit) {
    using enum CodecPixelFormat;
    // The one list of formats that can be warped: `CanWarp`, `ApplyGeoMesh` and the border blend
    // all go through it.
    switch (BaseFormat(format)) {
        case CbYCrY8: visit(Layout<uint8_t, 2>{{128, 0}, 0, false}); return true;
        case YCbYCr8: visit(Layout<uint8_t, 2>{{0, 128}, 1}); return true;
        case Bgra8: visit(Layout<uint8_t, 4>{{0, 0, 0, UINT8_MAX}}); return true;
        case Argb16: visit(Layout<uint16_t, 4>{{UINT16_MAX, 0, 0, 0}}); return true;
        case Rgb16: visit(Layout<uint16_t, 3>{}); return true;
        case Rgb13: visit(Layout<int16_t, 3>{}); return true;
        case Rgba13: visit(Layout<int16_t, 4>{{0, 0, 0, kUnit13 - 1}}); return true;
        default: return false;
    }
}

template <typename Sample>
void BlendInto(Sample& own, Sample neighbour, int share) {
    // Rounds to nearest: 100 and 200 with a share of 64 give (19200 + 12800 + 128) >> 8 = 125. A
    // share of 0 returns the value unchanged.
    own = static_cast<Sample>((own * (kOne - share) + neighbour * share + kOne / 2) >> 8);
}

template <typename PixelLayout>
void WarpRow(const GeoMeshCache& cache, const PixelLayout& layout, const FrameView& source, int y,
             typename PixelLayout::Sample* out) {
    using Sample = typename PixelLayout::Sample;
    constexpr int kChannels = PixelLayout::kChannels;
    const int width = cache.source.width;
    const Entry* entries = cache.Row(y);
    for (int x = 0; x < cache.destination.width; ++x, out += kChannels) {
        const Entry& entry = entries[x];
        if (entry.outside) {
            std::ranges::copy(layout.black, out);
            continue;
        }
        const Sample* upper = source.Row<Sample>(entry.y);
        // The last row stands in for the one below it.
        const Sample* lower = source.Row<Sample>(std::min(entry.y + 1, cache.source.height - 1));
        for (int c = 0; c < kChannels; ++c) {
            const int step = c == layout.chromaChannel ? 2 : 1;
            // Chroma starts at the even pixel of the source pair and adds the output's own parity,
            // so that Cb is read from Cb and Cr from Cr. Output pixel 5 with an entry at 10 reads
            // from 11.
            const int left = step == 1 ? entry.x : std::min((entry.x & ~1) + x % 2, width - 1);
            int right = left + step;
            // Past the right edge a panorama goes on at its first columns; other frames repeat the
            // last sample.
            if (right >= width) right = cache.source.Wraps() ? right - width : left;
            // Two weights of 8 bits on a 16-bit sample reach nearly 2^32, too much for a signed
            // 32-bit sum.
            const auto across = [&](const Sample* row) -> int64_t {
                return row[left * kChannels + c] * (kOne - entry.xFraction) +
                       row[right * kChannels + c] * entry.xFraction;
            };
            out[c] = static_cast<Sample>(
                (across(upper) * (kOne - entry.yFraction) + across(lower) * entry.yFraction) >> 16);
            // The neighbour is output that this loop has already blended, so the smear builds up
            // from left to right and the pixels must be handled in that order.
            if (entry.blend != 0 && layout.blendsAlongRows && x >= step) {
                BlendInto(out[c], out[c - step * kChannels], entry.blend);
            }
        }
    }
}

}  // namespace

// Entries hold their source position in 16 bits, hence the limit on the sides. They are blank
// until `BuildGeoMeshCache` has covered their rows.
std::optional<GeoMeshCache> AllocGeoMeshCache(const GeoMesh& mesh) {
    for (const int side :
         {mesh.source.width, mesh.source.height, mesh.destination.width, mesh.destination.height}) {
        if (side < 1 || side > UINT16_MAX) return std::nullopt;
    }
    const size_t pixels = static_cast<size_t>(mesh.destination.width) * mesh.destination.height;
    return GeoMeshCache{mesh.source, mesh.destination, mesh.edgeBlend, std::vector<Entry>(pixels)};
}

bool CanWarp(CodecPixelFormat format) {
    return WithLayout(format, [](const auto&) {});
}

void BuildGeoMeshCache(GeoMeshCache& cache, const GeoMesh& mesh, int firstRow, int endRow) {
    for (int y = firstRow; y < endRow; ++y) {
        // Made anew from the row number, so noise does not carry over from one row to the next.
        RowNoise noise(y);
        Entry* entries = &cache.entries[static_cast<size_t>(y) * cache.destination.width];
        for (int x = 0; x < cache.destination.width; ++x) {
            entries[x] = MakeEntry(cache, LookupGeoMeshPoint(mesh, y, x), noise);
        }
    }
}

// Rows can be done in separate ranges, but `source` must not share memory with `destination`, or
// later pixels would read warped ones.
WarpStatus ApplyGeoMesh(const GeoMeshCache& cache, const FrameView& source,
                        const FrameView& destination, int firstRow, int endRow) {
    if (source.format != destination.format) return WarpStatus::FormatsDiffer;
    const bool handled =
        WithLayout(source.format, [&]<typename Sample, int N>(const Layout<Sample, N>& layout) {
            for (int y = firstRow; y < endRow; ++y) {
                WarpRow(cache, layout, source, y, destination.Row<Sample>(y));
            }
        });
    return handled ? WarpStatus::Done : WarpStatus::UnhandledFormat;
}

void BlendGeoMeshBorder(const GeoMeshCache& cache, const FrameView& frame, int firstColumn,
                        int endColumn) {
    WithLayout(frame.format, [&]<typename Sample, int N>(const Layout<Sample, N>&) {
        const auto blendRow = [&](int y, int inner) {
            for (int i = firstColumn * N; i < endColumn * N; ++i) {
                BlendInto(frame.Row<Sample>(y)[i], frame.Row<Sample>(inner)[i],
                          cache.Row(y)[i / N].blend);
            }
        };
        // With two rows the first loop would start at row 1 and read row 2, beyond the frame.
        if (frame.height < 3) return;
        // Both loops start in the middle and take the row nearer to it as neighbour, already
        // blended, so the smear builds up towards the top and bottom. Columns do not affect each
        // other, which lets separate ranges run side by side.
        for (int y = frame.height / 2; y >= 1; --y) blendRow(y, y + 1);
        for (int y = frame.height / 2; y < frame.height - 1; ++y) blendRow(y, y - 1);
    });
}

}  // namespace ZARN::Codec
