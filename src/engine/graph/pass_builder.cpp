/*
 * Turns short descriptions of drawing steps into scene nodes. Most public methods fill in a `Step`
 * and give it to `BuildPass`, which makes a cube image, a pass that draws into it and a texture
 * that carries the result to the next step. The last step of a scene, for the projection or a
 * standard frame, adds a bare drawable instead and so draws into its parent. Programs are cached
 * by name and shared between the steps of one builder.
 */
#include "engine/graph/pass_builder.h"

#include <optional>

namespace ZARN {
namespace {

// The numbers are handed to the program as they are, so they must agree with what it expects.
enum class Lens : uint32_t { Back = 0, Front = 1 };
constexpr size_t kLensBlockSize = 16;

}  // namespace

// What sets one step apart from another; the fields left out keep these defaults. `pass`, `image`
// and `once` are used by `BuildPass` alone, so a step for a bare drawable can omit them.
struct PassBuilder::Step {
    const char* pass = nullptr;
    const char* image = nullptr;
    const char* drawable = nullptr;
    const char16_t* program = nullptr;
    Rectangle coordinates = kFromTopLeft;
    std::optional<Lens> lens;  ///< Given to the program in place of the scene's block.
    bool once = false;
};

TexturePtr PassBuilder::BuildComboEacToCubePass(const ProviderPtr& frames, Entity& parent) {
    return BuildPass({.pass = "Combo EAC To Cube Pass",
                      .image = "Whole Cube",
                      .drawable = "Combo EAC To Cube",
                      .program = u"combo_eac2cube"},
                     {TextureOn(frames)}, parent, cubeFaceSize);
}

TexturePtr PassBuilder::BuildSplitEacToCubePass(const ProviderPtr& back, const ProviderPtr& front,
                                                Entity& parent) {
    return BuildPass({.pass = "Split EAC To Cube Pass",
                      .image = "Whole Cube",
                      .drawable = "Split EAC To Cube",
                      .program = u"split_eac2cube"},
                     {TextureOn(back), TextureOn(front)}, parent, cubeFaceSize);
}

// Differs from the front pass in the lens number and the labels. Both bind the two streams in the
// same order, back then front, and run the same program.
TexturePtr PassBuilder::BuildBackHalfCubePass(const ProviderPtr& back, const ProviderPtr& front,
                                              Entity& parent) {
    return BuildPass({.pass = "Back Half Cube Pass",
                      .image = "Back Half Cube",
                      .drawable = "Back Half To Cube",
                      .program = u"split_eac2halfcube",
                      .lens = Lens::Back},
                     {TextureOn(back), TextureOn(front)}, parent, cubeFaceSize);
}

TexturePtr PassBuilder::BuildFrontHalfCubePass(const ProviderPtr& back, const ProviderPtr& front,
                                               Entity& parent) {
    return BuildPass({.pass = "Front Half Cube Pass",
                      .image = "Front Half Cube",
                      .drawable = "Front Half To Cube",
                      .program = u"split_eac2halfcube",
                      .lens = Lens::Front},
                     {TextureOn(back), TextureOn(front)}, parent, cubeFaceSize);
}

// Without inputs the mask cannot change from frame to frame, so it is drawn a single time.
TexturePtr PassBuilder::BuildMaskPass(Entity& parent) {
    return BuildPass({.pass = "Mask Generator Pass",
                      .image = "Mask Image",
                      .drawable = "Mask",
                      .program = u"cube_mask",
                      .once = true},
                     {}, parent, cubeFaceSize);
}

// `once` is right only if `finer` does not change either; for a texture that follows the video,
// the result would stay at the first frame.
TexturePtr PassBuilder::BuildGaussianPass(const TexturePtr& finer, Entity& parent, uint32_t edge,
                                          bool once) {
    return BuildPass({.pass = "Gaussian Pass",
                      .image = "Gaussian Image",
                      .drawable = "Gaussian",
                      .program = u"gaussian_cube",
                      .coordinates = kFromBottomLeft,
                      .once = once},
                     {finer}, parent, edge);
}

// The order of the inputs is the order of the drawable's textures, and has to match the program's.
TexturePtr PassBuilder::BuildMeldFirstPass(const Level& coarsest, Entity& parent, uint32_t edge) {
    return BuildPass({.pass = "Meld First Pass",
                      .image = "Meld First Image",
                      .drawable = "First Meld",
                      .program = u"meld_first_cubes",
                      .coordinates = kFromBottomLeft},
                     {coarsest.front, coarsest.back, coarsest.mask}, parent, edge);
}

// `edge` is that of `level`, the finer of the two. Front and back are given at both sizes, the
// mask only at the finer one, and `coarserBlend` is the result of the previous meld.
TexturePtr PassBuilder::BuildMeldPass(const Level& level, const Level& coarser,
                                      const TexturePtr& coarserBlend, Entity& parent,
                                      uint32_t edge) {
    return BuildPass(
        {.pass = "Meld Pass",
         .image = "Meld Image",
         .drawable = "Meld",
         .program = u"meld_cube",
         .coordinates = kFromBottomLeft},
        {coarser.front, level.front, coarser.back, level.back, coarserBlend, level.mask}, parent,
        edge);
}

void PassBuilder::BuildErpDrawable(const TexturePtr& cube, Entity& parent) {
    parent.AddChild(BuildDrawable({.drawable = "ERP", .program = u"cube2erp"}, {cube}));
}

TexturePtr PassBuilder::BuildStandardDrawable(const ProviderPtr& frames, Entity& parent) {
    // The texture is both drawn and returned, so what the caller gets is the source frame itself
    // and not a rendered image.
    TexturePtr texture = TextureOn(frames);
    parent.AddChild(BuildDrawable({.drawable = "Standard", .program = u"standard"}, {texture}));
    return texture;
}

// Makes a new texture on every call, so steps that read the same stream share its provider but not
// a texture.
TexturePtr PassBuilder::TextureOn(const ProviderPtr& provider) const {
    auto texture = std::make_shared<Texture>(render);
    texture->Connect(provider);
    return texture;
}

std::shared_ptr<Drawable> PassBuilder::BuildDrawable(const Step& step,
                                                     std::vector<TexturePtr> inputs) {
    auto drawable = std::make_shared<Drawable>(step.drawable);
    drawable->textures = std::move(inputs);
    // Tests whether a lens was given, not its number, so `Lens::Back` counts although it is 0.
    if (step.lens) {
        drawable->uniforms = std::make_shared<UniformBuffer>(render);
        drawable->uniforms->SetSize(kLensBlockSize);
        drawable->uniforms->SetValue(*step.lens, 0);
    }
    drawable->geometry = std::make_shared<Geometry>(render);
    drawable->geometry->Create(kWholeTarget, step.coordinates);
    drawable->program = ProgramNamed(step.program);
    return drawable;
}

std::shared_ptr<Program> PassBuilder::ProgramNamed(const std::u16string& name) {
    // In a pyramid of 7 levels, the 18 Gaussian passes load their program once.
    if (const auto loaded = programs.find(name); loaded != programs.end()) return loaded->second;
    auto program = std::make_shared<Program>(render);
    program->Load(name);
    // Stored only after loading, so a `Load` that throws leaves no unusable entry for the next
    // request to find.
    return programs[name] = program;
}

TexturePtr PassBuilder::BuildPass(const Step& step, std::vector<TexturePtr> inputs, Entity& parent,
                                  uint32_t edge) {
    auto image = std::make_unique<ImageSample>(
        render, ImageCreateFlags::ShaderResource | ImageCreateFlags::RenderTarget, step.image);
    // Each face is `edge` by `edge`, which for the passes of a pyramid is the edge of their level.
    image->CreateTextureCube(PixelFormat::Rgba8, edge);

    const auto pass = std::make_shared<RenderPass>(step.pass);
    // The pass draws for one frame and its image is then used as it stands.
    if (step.once) pass->SetFrameLimit(1);
    pass->AddChild(BuildDrawable(step, std::move(inputs)));
    // Appends the pass after those already under `parent`, so callers must build the passes that
    // it samples first.
    parent.AddChild(pass);

    // The texture takes over the image and is also what ties it to the pass, so it needs both
    // calls before anything samples it.
    auto output = std::make_shared<Texture>(render);
    output->SetImage(std::move(image));
    output->Connect(pass);
    return output;
}

}  // namespace ZARN
