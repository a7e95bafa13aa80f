/*
 * Turns pictures into GPU images and back, and draws them through a scene. A Stage uploads each
 * track as a fixed source, builds the final pass over these sources and sets it as the scene's
 * root; Draw then renders into the target and downloads it. Upload and Download both choose their
 * conversion by whether the format is NV12.
 */
#include "support/drawing/drawing.h"

#include "engine/graph/layout_graphs.h"

namespace ZARN::Testing {

std::shared_ptr<ImageSample> Upload(const std::shared_ptr<Render>& render, const Picture& picture,
                                    PixelFormat format, const ColorSpace& colorSpace) {
    auto image = std::make_shared<ImageSample>(render, ImageCreateFlags::ShaderResource, "Frame");
    image->CreateTexture2D(format, picture.width, picture.height);
    image->colorSpace = colorSpace;

    const bool planar = format == PixelFormat::Nv12;
    const Bytes bytes = planar ? ToNv12(picture, colorSpace) : ToBgra(picture);
    std::vector<PlanePixels> planes = {{bytes.data(), picture.width * (planar ? 1U : 4U)}};
    // The chroma plane follows the luma in the same buffer. Its rows are as long in bytes, since
    // they hold half as many pairs: for 64x48 it starts at byte 3072.
    if (planar) planes.push_back({bytes.data() + picture.pixels.size(), picture.width});
    render->GetDevice().Upload(image->GetResource(), planes);
    return image;
}

Picture Download(Render& render, const ImageSample& image) {
    Platform::GpuReadback readback(render.GetDevice());
    readback.Start(image.GetResource());
    return image.GetFormat() == PixelFormat::Nv12
               ? FromNv12(readback.Wait(), image.GetWidth(), image.GetHeight(), image.colorSpace)
               : FromBgra(readback.Wait(), image.GetWidth(), image.GetHeight());
}

// The member `render` has to stay declared before `target` and `scene`, which are built from it
// after `gpu` has been moved away. At least one track is needed, as the first gives the frame
// size.
Stage::Stage(std::shared_ptr<Render> gpu, const std::vector<Picture>& tracks, FrameSize output,
             PixelFormat format, const ColorSpace& colorSpace)
    : render(std::move(gpu)),
      target(std::make_shared<ImageSample>(
          render, ImageCreateFlags::RenderTarget | ImageCreateFlags::ShaderResource, "Output")),
      scene(render) {
    // Backwards, so tracks {A, B} become streams {B, A}.
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        streams.push_back(std::make_shared<FixedSource>());
        streams.back()->image = Upload(render, *track, format, colorSpace);
    }
    const FrameSize size{tracks.front().width, tracks.front().height};
    root = BuildFinalPass(render, RecognizeLayout(0, tracks.size(), size), size,
                          [this](uint64_t index) { return streams.at(index); });
    target->CreateTexture2D(PixelFormat::Bgra8, output.width, output.height);

    scene.SetFrameRate({30000, 1001});
    scene.SetCamera(std::make_shared<Camera>());
    scene.SetRoot(root);
    scene.SetSample(target);
}

Picture Stage::Draw(Microseconds time) {
    // The time enters only here, so this has to precede GetSample, which takes none.
    scene.GetState(time);
    scene.GetSample();
    return Download(*render, *target);
}

}  // namespace ZARN::Testing
