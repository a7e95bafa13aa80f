#pragma once

#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/asset.h"
#include "scene/math/quaternion.h"
#include "scene/nodes.h"

namespace ZARN {

struct Camera {
    bool dirty = true;       ///< The values have yet to reach the scene's block.
    float fieldOfView = 70;  ///< Degrees.
    std::array<float, 2> viewParams = {1, 0.51995796F};
    uint32_t extra = 0;
    Matrix4 matrix = Matrix4Identity();
};

/// The constants that every drawable without a block of its own receives.
struct SceneBlock {
    Matrix4 camera;
    Matrix4 reserved;
    Matrix4 orientation;
    std::array<float, 2> viewParams;
    float fieldOfView;
    uint32_t extra;
};
static_assert(sizeof(SceneBlock) == 208);

/// The top of the render graph: turns source frames into the consumer's picture.
///
/// `GetState` answers
///   `Changed` or `Moved`  there is a new picture to take with `GetSample`, be it the last;
///   `None`                the picture is the same, and `GetSample` would draw it again;
///   `Loading`             a source has fallen behind;
///   `Completed`           the last picture has been taken.
/// What a source or the device throws passes through both.
///
/// It is set up on one thread and then pulled by one. Only the orientation may be replaced, by any
/// thread, while it is pulled.
class Scene final : public AssetProvider {
public:
    explicit Scene(std::weak_ptr<Render> render) : render(std::move(render)) {}
    ~Scene() override;

    /// Traces every step of both walks. `destination` must outlive the scene.
    void EnableLog(std::ostream& destination = std::clog) { trace = &destination; }
    /// The source's, by which a time selects an orientation.
    void SetFrameRate(FrameRate rate) { frameRate = rate; }
    /// The `Render` must be alive.
    void SetCamera(std::shared_ptr<Camera> newCamera);
    void SetRoot(std::shared_ptr<RenderPass> pass) { root = std::move(pass); }

    /// One for each source frame, taking output directions to camera directions; the last serves
    /// for any later time. None leaves the picture unturned.
    void SetOrientations(std::vector<Quaternion> perFrame);

    /// Takes them from the telemetry of the movie at `path`, as the host's stabilisation `flags`
    /// ask. When that is unusable, leaves none and returns false.
    bool LoadOrientation(const std::u16string& path, uint32_t flags);

    ObjectState GetState(Microseconds time) override;
    void SetSample(const std::shared_ptr<AssetSample>& sample) override;
    /// Draws into the image given to `SetSample` and returns it, marked if it is the last.
    std::shared_ptr<AssetSample> GetSample() override;

private:
    void UpdateBlock(Microseconds time);
    Quaternion OrientationAt(Microseconds time);

    ObjectState SyncNode(Entity& node, Microseconds time);
    void DrawNode(Entity& node, Render& gpu);

    void Trace(const char* moment, const Entity& node, const std::string& step);
    void PushIndent();
    void PopIndent();

    std::weak_ptr<Render> render;
    std::shared_ptr<RenderPass> root;
    std::shared_ptr<Camera> camera;
    std::unique_ptr<UniformBuffer> block;
    FrameRate frameRate;
    bool lastPictureTaken = false;

    std::mutex orientationMutex;
    std::vector<Quaternion> orientations;

    std::ostream* trace = nullptr;
    std::string traceIndent;
};

}  // namespace ZARN
