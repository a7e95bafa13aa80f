/*
 * Picks a layout from the stream counts and the frame's aspect ratio, then builds the scene that
 * draws it. `BuildFinalPass` sizes the cube faces, has the layout's builder hang its passes under
 * the root, and adds the final projection where the layout calls for one. Textures link the
 * passes, and the order in which nodes are added decides the order of drawing, so both must agree.
 */
#include "engine/graph/layout_graphs.h"

#include "pipeline/exception.h"

namespace ZARN {
namespace {

struct VideoLayout {
    InputLayout layout;
    uint64_t streams;
    float leastRatio;
    float greatestRatio;
};

// The ranges for equal stream counts do not overlap, so the order of the rows does not matter. Two
// streams of 4032 by 1344 have a ratio of 3.0 and are `SplitEac`; at 4096 by 1344 it is about
// 3.048, which is `DualLens`.
constexpr VideoLayout kVideoLayouts[] = {
    {InputLayout::Equirectangular, 1, 1.9F, 2.1F},
    {InputLayout::ComboEac, 1, 1.4F, 1.6F},
    {InputLayout::SplitEac, 2, 2.99F, 3.01F},
    {InputLayout::DualLens, 2, 3.04F, 3.06F},
};

constexpr uint32_t kLeastPyramidEdge = 15;

[[noreturn]] void RefuseLayout() {
    throw Exception(ResultCode::UnsupportedLayout, u"Unsupported Layout.");
}

Entity& AddGroup(Entity& parent, const char* name) {
    const auto group = std::make_shared<Drawable>(name);
    parent.AddChild(group);
    return *group;
}

TexturePtr BuildGraph(InputLayout layout, PassBuilder& passes, const StreamOpener& open,
                      Entity& parent) {
    switch (layout) {
        case InputLayout::Standard: return BuildStandardGraph(passes, open, parent);
        case InputLayout::ComboEac: return passes.BuildComboEacToCubePass(open(0), parent);
        case InputLayout::SplitEac: return BuildSplitEacGraph(passes, open, parent);
        case InputLayout::DualLens: return BuildDualLensGraph(passes, open, parent);
        // `Equirectangular` is recognised but has no graph, so it ends here.
        default: RefuseLayout();
    }
}

}  // namespace

InputLayout RecognizeLayout(uint64_t imageStreams, uint64_t videoStreams, FrameSize size) {
    // A still is decided before the size is looked at, so neither its ratio nor a height of 0
    // matters here.
    if (imageStreams > 0) return InputLayout::ComboEac;
    // Keeps the ratio below from dividing by zero.
    if (size.height == 0) return InputLayout::Standard;
    const float ratio = static_cast<float>(size.width) / static_cast<float>(size.height);
    for (const VideoLayout& known : kVideoLayouts) {
        if (videoStreams == known.streams && ratio >= known.leastRatio &&
            ratio <= known.greatestRatio) {
            return known.layout;
        }
    }
    return InputLayout::Standard;
}

std::vector<uint32_t> PyramidEdges(uint32_t faceEdge) {
    std::vector<uint32_t> edges;
    // An edge of 1344 gives 1344, 672, 336, 168, 84, 42 and 21; the next would be 10, which is too
    // small. A `faceEdge` below 15 gives an empty list.
    for (uint32_t edge = faceEdge; edge >= kLeastPyramidEdge; edge /= 2) edges.push_back(edge);
    return edges;
}

TexturePtr BuildStandardGraph(PassBuilder& passes, const StreamOpener& open, Entity& parent) {
    return passes.BuildStandardDrawable(open(0), parent);
}

TexturePtr BuildSplitEacGraph(PassBuilder& passes, const StreamOpener& open, Entity& parent) {
    // Opened in a statement of its own because the order in which function arguments are evaluated
    // is not fixed.
    const ProviderPtr back = open(0);
    return passes.BuildSplitEacToCubePass(back, open(1), parent);
}

TexturePtr BuildDualLensGraph(PassBuilder& passes, const StreamOpener& open, Entity& parent) {
    const std::vector<uint32_t> edges = PyramidEdges(passes.GetCubeFaceSize());
    // Everything below needs at least one edge: `edges.back()` would be invalid, and `edges.size()
    // - 1` would wrap around.
    if (edges.empty()) RefuseLayout();
    const ProviderPtr back = open(0);
    const ProviderPtr front = open(1);

    // In this order every pass is drawn after those that it samples.
    Entity& masks = AddGroup(parent, "Mask Group");
    Entity& backs = AddGroup(parent, "Back Lens Group");
    Entity& fronts = AddGroup(parent, "Front Lens Group");
    Entity& melds = AddGroup(parent, "Meld Group");

    // Level 0 has the full face size, so it matches `edges[0]`, and each later level is made from
    // the one before it.
    std::vector<PassBuilder::Level> levels = {{
        .front = passes.BuildFrontHalfCubePass(back, front, fronts),
        .back = passes.BuildBackHalfCubePass(back, front, backs),
        .mask = passes.BuildMaskPass(masks),
    }};
    for (size_t index = 1; index < edges.size(); ++index) {
        const PassBuilder::Level finer = levels.back();
        levels.push_back({
            .front = passes.BuildGaussianPass(finer.front, fronts, edges[index], false),
            .back = passes.BuildGaussianPass(finer.back, backs, edges[index], false),
            .mask = passes.BuildGaussianPass(finer.mask, masks, edges[index], true),
        });
    }

    TexturePtr blend = passes.BuildMeldFirstPass(levels.back(), melds, edges.back());
    // Goes from the second coarsest level up to level 0: with 7 edges `index` runs from 5 down to
    // 0. With a single edge the loop is skipped and the first meld is the result.
    for (size_t index = edges.size() - 1; index-- > 0;) {
        blend = passes.BuildMeldPass(levels[index], levels[index + 1], blend, melds, edges[index]);
    }
    return blend;
}

std::shared_ptr<RenderPass> BuildFinalPass(const std::shared_ptr<Render>& render,
                                           InputLayout layout, FrameSize size,
                                           const StreamOpener& open) {
    // A combo frame holds two rows of faces, so 3000 by 2000 gives an edge of 1000. For the others
    // it is the full height, and even a standard frame is refused if that is 0.
    const uint64_t faceEdge = layout == InputLayout::ComboEac ? size.height / 2 : size.height;
    if (faceEdge == 0) RefuseLayout();
    PassBuilder passes(render, static_cast<uint32_t>(faceEdge));
    auto root = std::make_shared<RenderPass>("Final Pass");
    const TexturePtr result = BuildGraph(layout, passes, open, *root);
    // Added after the graph's passes, so that the cube is complete when this samples it.
    if (ProjectionOf(layout) == OutputProjection::Equirectangular) {
        passes.BuildErpDrawable(result, *root);
    }
    return root;
}

}  // namespace ZARN
