#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/nodes.h"

namespace ZARN {

using ProviderPtr = std::shared_ptr<AssetProvider>;
using TexturePtr = std::shared_ptr<Texture>;

/// Makes the steps of a re-projection. A pass draws one quad with one program into a cube; it is
/// added to `parent`, and the result is the texture through which later steps sample that cube.
///
/// `back` and `front` are source streams 0 and 1. Everything throws what `Program::Load` and
/// `ImageSample::CreateTextureCube` throw.
class PassBuilder {
public:
    PassBuilder(std::shared_ptr<Render> render, uint32_t cubeFaceSize)
        : render(std::move(render)), cubeFaceSize(cubeFaceSize) {}

    uint32_t GetCubeFaceSize() const { return cubeFaceSize; }

    TexturePtr BuildComboEacToCubePass(const ProviderPtr& frames, Entity& parent);
    TexturePtr BuildSplitEacToCubePass(const ProviderPtr& back, const ProviderPtr& front,
                                       Entity& parent);
    TexturePtr BuildBackHalfCubePass(const ProviderPtr& back, const ProviderPtr& front,
                                     Entity& parent);
    TexturePtr BuildFrontHalfCubePass(const ProviderPtr& back, const ProviderPtr& front,
                                      Entity& parent);
    /// Drawn once.
    TexturePtr BuildMaskPass(Entity& parent);
    /// With `once`, drawn on the first frame only.
    TexturePtr BuildGaussianPass(const TexturePtr& finer, Entity& parent, uint32_t edge, bool once);

    /// One level of the three pyramids that are blended.
    struct Level {
        TexturePtr front;
        TexturePtr back;
        TexturePtr mask;
    };
    TexturePtr BuildMeldFirstPass(const Level& coarsest, Entity& parent, uint32_t edge);
    TexturePtr BuildMeldPass(const Level& level, const Level& coarser,
                             const TexturePtr& coarserBlend, Entity& parent, uint32_t edge);

    // These draw straight into the parent's target.
    void BuildErpDrawable(const TexturePtr& cube, Entity& parent);
    /// Returns the texture on `frames`.
    TexturePtr BuildStandardDrawable(const ProviderPtr& frames, Entity& parent);

private:
    struct Step;

    TexturePtr TextureOn(const ProviderPtr& provider) const;
    std::shared_ptr<Program> ProgramNamed(const std::u16string& name);
    std::shared_ptr<Drawable> BuildDrawable(const Step& step, std::vector<TexturePtr> inputs);
    TexturePtr BuildPass(const Step& step, std::vector<TexturePtr> inputs, Entity& parent,
                         uint32_t edge);

    std::shared_ptr<Render> render;
    uint32_t cubeFaceSize;
    /// The levels of a pyramid share a program, which the device then compiles once.
    std::map<std::u16string, std::shared_ptr<Program>> programs;
};

}  // namespace ZARN
