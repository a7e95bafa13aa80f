/*
 * Draws textured quads and directs them into images as the scene's two walks call for. Syncing
 * gathers flags in `state`, and the scene leaves those of the whole subtree in `syncedState`. A
 * pass reads these when drawing starts, so a sync must come first.
 */
#include "scene/nodes.h"

#include <utility>

namespace ZARN {

ObjectState Drawable::Sync(Microseconds time) {
    state = state & ~ObjectState::Loading;
    for (const auto& texture : textures) state |= texture->Sync(time);
    return state;
}

void Drawable::Draw() {
    if (program) program->Bind();
    if (uniforms) uniforms->Bind();
    uint32_t slot = 0;
    for (const auto& texture : textures) slot = texture->Bind(slot);
    if (program && geometry) {
        geometry->Bind();
        geometry->Draw();
    }
    slot = 0;
    for (const auto& texture : textures) slot = texture->Unbind(slot);
    state = ObjectState::None;
}

void RenderPass::SetSample(const std::shared_ptr<AssetSample>& sample) {
    if (auto image = AsImage(sample)) target = std::move(image);
}

ObjectState RenderPass::Sync(Microseconds /*time*/) {
    // Returns the old flags, so the initial `Moved` is reported by one sync and then gone.
    return std::exchange(state, state & ~ObjectState::Moved);
}

bool RenderPass::BeginDraw(Render& render) {
    if (!HasPicture(syncedState) || (frameLimit && framesDrawn >= *frameLimit)) return false;
    if (!target) return true;

    render.PushViewport(
        {0, 0, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight())});
    target->Clear(0, 0, 0, 1);
    render.PushRenderTarget(target);
    return true;
}

void RenderPass::EndDraw(Render& render) {
    if (!target) return;
    // Clears a mark left by an earlier draw; `Scene::GetSample` sets it again after the last one.
    target->endOfStream = false;
    ++framesDrawn;
    render.PopRenderTarget();
    render.PopViewport();
}

}  // namespace ZARN
