/*
 * Answers a consumer's pulls by walking the node tree, in `GetState` to sync and in `GetSample` to
 * draw. `GetState` must come first, since drawing relies on the flags it leaves in `syncedState`
 * and on the constants it writes into the block. Once `lastPictureTaken` is set, neither walk runs
 * again. The mutex guards only the orientations, which another thread may replace.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cstddef>

#include "platform/os/unicode.h"
#include "scene/stabilization/stabilizer.h"

namespace ZARN {
namespace {

/// Frame times are rounded down to whole microseconds, so one is added to land inside the frame.
size_t FrameIndexAt(Microseconds time, FrameRate rate, size_t frameCount) {
    if (rate.numerator == 0 || rate.denominator == 0) return 0;
    const double frameDuration = static_cast<double>(rate.denominator) / rate.numerator * 1e6;
    // At 30000/1001 a frame lasts 33366.67 us, so frame 1 is stamped 33366. That alone gives
    // 0.99998 and picks frame 0; 33367 gives 1.00001 and picks frame 1.
    const double index = (static_cast<double>(time.count()) + 1) / frameDuration;
    // `frameCount` must not be zero, or the subtraction wraps; `OrientationAt` returns early for
    // an empty list.
    return static_cast<size_t>(std::clamp(index, 0.0, static_cast<double>(frameCount - 1)));
}

// Other bits are ignored: 2 gives `WorldLock`, 4 `SmoothLevel`, 6 both, and 1 plain `Smooth`.
// `LoadOrientation` handles zero itself.
StabilizationMode ModeFor(uint32_t flags) {
    constexpr uint32_t kWorldLock = 1U << 1;
    constexpr uint32_t kHorizonLevel = 1U << 2;
    const bool level = (flags & kHorizonLevel) != 0;
    if ((flags & kWorldLock) != 0) {
        return level ? StabilizationMode::WorldLockAndLevel : StabilizationMode::WorldLock;
    }
    return level ? StabilizationMode::SmoothLevel : StabilizationMode::Smooth;
}

}  // namespace

Scene::~Scene() {
    if (trace) *trace << "Destroying Scene" << std::endl;
}

void Scene::SetCamera(std::shared_ptr<Camera> newCamera) {
    camera = std::move(newCamera);
    block = std::make_unique<UniformBuffer>(render.lock());
    block->SetSize(sizeof(SceneBlock));
}

void Scene::SetOrientations(std::vector<Quaternion> perFrame) {
    const std::lock_guard lock(orientationMutex);
    // The old list leaves in `perFrame` and is freed after the lock is released.
    orientations.swap(perFrame);
}

bool Scene::LoadOrientation(const std::u16string& path, uint32_t flags) {
    std::vector<Quaternion> perFrame;
    const bool loaded =
        flags == 0 || StabilizeFromTelemetry(ToUtf8(path), ModeFor(flags), perFrame) ==
                          StabilizationResult::Success;
    // Also runs after a failure or for zero flags, when the empty list clears earlier
    // orientations.
    SetOrientations(std::move(perFrame));
    return loaded;
}

ObjectState Scene::GetState(Microseconds time) {
    if (block) UpdateBlock(time);
    if (!root) return ObjectState::Loading;
    if (lastPictureTaken) return ObjectState::Completed;

    ObjectState flags = SyncNode(*root, time);
    flags |= root->GetState(time);
    // `Completed` is held back while there is a picture to take, or the consumer would stop before
    // the last one.
    if (HasPicture(flags)) return flags & ~ObjectState::Completed;
    // A last picture that waits for the other stream's is not the end yet.
    const bool ended =
        HasAny(flags, ObjectState::Completed) && !HasAny(flags, ObjectState::Changed);
    return ended ? ObjectState::Completed : ObjectState::Loading;
}

void Scene::SetSample(const std::shared_ptr<AssetSample>& sample) {
    if (root) root->SetSample(sample);
}

std::shared_ptr<AssetSample> Scene::GetSample() {
    if (!root) return nullptr;
    const auto gpu = render.lock();
    if (gpu && !lastPictureTaken) DrawNode(*root, *gpu);

    const bool completed = HasAny(root->syncedState, ObjectState::Completed);
    if (completed && HasPicture(root->syncedState)) lastPictureTaken = true;
    std::shared_ptr<AssetSample> sample = root->GetSample();
    // Must follow the draw, because `RenderPass::EndDraw` clears the mark.
    if (sample && completed) sample->endOfStream = true;
    return sample;
}

void Scene::UpdateBlock(Microseconds time) {
    if (camera && camera->dirty) {
        block->SetValue(camera->matrix, offsetof(SceneBlock, camera));
        block->SetValue(camera->viewParams, offsetof(SceneBlock, viewParams));
        block->SetValue(camera->fieldOfView, offsetof(SceneBlock, fieldOfView));
        block->SetValue(camera->extra, offsetof(SceneBlock, extra));
        camera->dirty = false;
    }
    // The shaders' y axis points up. There, this is the inverse of the same rotation.
    const Quaternion q = OrientationAt(time);
    // Flipping y turns the rotation (x, y, z, w) into (-x, y, -z, w), whose conjugate is (x, -y,
    // z, w).
    block->SetValue(QuaternionToMatrix({q.x, -q.y, q.z, q.w}), offsetof(SceneBlock, orientation));
}

Quaternion Scene::OrientationAt(Microseconds time) {
    const std::lock_guard lock(orientationMutex);
    if (orientations.empty()) return QuaternionIdentity();
    return orientations[FrameIndexAt(time, frameRate, orientations.size())];
}

ObjectState Scene::SyncNode(Entity& node, Microseconds time) {
    ObjectState flags = ObjectState::None;
    PushIndent();
    for (const auto& child : node.children) flags |= SyncNode(*child, time);
    PopIndent();

    Trace("Start", node, "Sync");
    flags |= node.Sync(time);
    Trace("Finish", node, "Sync " + ObjectStateToString(node.state));
    node.syncedState = flags;
    return flags;
}

void Scene::DrawNode(Entity& node, Render& gpu) {
    // Bound anew on entering each node, as a drawable visited before may have left its own block
    // in slot 0.
    if (block) block->Bind();
    if (!node.BeginDraw(gpu)) return;

    PushIndent();
    for (const auto& child : node.children) DrawNode(*child, gpu);
    PopIndent();

    Trace("Start", node, "Draw");
    node.EndDraw(gpu);
    Trace("Finish", node, "Draw");
}

void Scene::Trace(const char* moment, const Entity& node, const std::string& step) {
    if (trace) *trace << traceIndent << moment << " [" << node.name << "] " << step << std::endl;
}

void Scene::PushIndent() {
    // The arrow goes in first and blanks go before it, so it stays next to the text. `PopIndent`
    // erases from the front and takes the arrow last.
    if (trace) traceIndent.insert(0, traceIndent.empty() ? "-> " : "   ");
}

void Scene::PopIndent() {
    traceIndent.erase(0, 3);
}

}  // namespace ZARN
