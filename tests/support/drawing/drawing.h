// Drawing pictures through a scene without a source file.
#pragma once

#include <memory>
#include <vector>

#include "pipeline/image_sample.h"
#include "pipeline/render.h"
#include "scene/scene.h"
#include "support/world/world.h"

namespace ZARN::Testing {

/// `format` is NV12 or BGRA.
std::shared_ptr<ImageSample> Upload(const std::shared_ptr<Render>& render, const Picture& picture,
                                    PixelFormat format = PixelFormat::Nv12,
                                    const ColorSpace& colorSpace = {});
/// `image` is NV12 or BGRA.
Picture Download(Render& render, const ImageSample& image);

/// A source that shows one image and answers whatever `state` holds.
struct FixedSource final : AssetProvider {
    ObjectState GetState(Microseconds /*time*/) override { return state; }
    std::shared_ptr<AssetSample> GetSample() override { return image; }

    std::shared_ptr<ImageSample> image;
    ObjectState state = ObjectState::Changed;
};

/// A scene for one filmed frame, with a target to draw it into.
struct Stage {
    /// `tracks` are in a file's order.
    Stage(std::shared_ptr<Render> render, const std::vector<Picture>& tracks, FrameSize output,
          PixelFormat format = PixelFormat::Nv12, const ColorSpace& colorSpace = {});

    Picture Draw(Microseconds time = {});

    std::shared_ptr<Render> render;
    std::vector<std::shared_ptr<FixedSource>> streams;  ///< In a reader's order.
    std::shared_ptr<RenderPass> root;
    std::shared_ptr<ImageSample> target;
    Scene scene;
};

}  // namespace ZARN::Testing
