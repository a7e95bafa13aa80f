// The camera's layouts, and the graph of passes that re-projects each. See docs/layouts.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/graph/pass_builder.h"

namespace ZARN {

enum class InputLayout : uint32_t {
    Standard = 0,         ///< None that is known: the frame is drawn as it is.
    Equirectangular = 1,  ///< One 2:1 video, which is refused.
    ComboEac = 2,         ///< One 3:2 video, or any still.
    SplitEac = 4,         ///< Two 3:1 videos.
    DualLens = 5,         ///< Two videos of about 3.05:1.
};

enum class OutputProjection : uint32_t { None = 0, Equirectangular = 1 };

constexpr OutputProjection ProjectionOf(InputLayout layout) {
    return layout == InputLayout::Standard ? OutputProjection::None
                                           : OutputProjection::Equirectangular;
}

/// `size` is that of picture stream 0.
InputLayout RecognizeLayout(uint64_t imageStreams, uint64_t videoStreams, FrameSize size);

/// Opens a source's picture stream by its index.
using StreamOpener = std::function<ProviderPtr(uint64_t index)>;

/// The face edges of a pyramid, halving from `faceEdge` for as long as they are at least 15.
std::vector<uint32_t> PyramidEdges(uint32_t faceEdge);

// Each adds its nodes to `parent` and returns the texture that carries the result.
TexturePtr BuildStandardGraph(PassBuilder& passes, const StreamOpener& open, Entity& parent);
TexturePtr BuildSplitEacGraph(PassBuilder& passes, const StreamOpener& open, Entity& parent);
TexturePtr BuildDualLensGraph(PassBuilder& passes, const StreamOpener& open, Entity& parent);

/// The root of a scene that turns frames of this layout and size into the consumer's picture.
/// Throws an `Exception` with `ResultCode::UnsupportedLayout` for an equirectangular source and for
/// faces too small to use, and whatever the passes and `open` throw.
std::shared_ptr<RenderPass> BuildFinalPass(const std::shared_ptr<Render>& render,
                                           InputLayout layout, FrameSize size,
                                           const StreamOpener& open);

}  // namespace ZARN
