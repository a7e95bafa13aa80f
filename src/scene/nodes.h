// The nodes of the tree that re-projects a frame. The scene walks it twice for each frame: once to
// bring every node up to the presentation time, once to draw.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/asset.h"
#include "scene/resources.h"

namespace ZARN {

class Entity {
public:
    explicit Entity(std::string name) : name(std::move(name)) {}
    virtual ~Entity() = default;

    /// Children are synced and drawn in the order in which they were added, before their parent.
    void AddChild(std::shared_ptr<Entity> child) { children.push_back(std::move(child)); }
    const std::vector<std::shared_ptr<Entity>>& GetChildren() const { return children; }
    const std::string& GetName() const { return name; }

    virtual ObjectState Sync(Microseconds time) = 0;
    /// False skips the node, its children and its `EndDraw`.
    virtual bool BeginDraw(Render& render) = 0;
    virtual void EndDraw(Render& render) = 0;

protected:
    friend class Scene;

    ObjectState state = ObjectState::Moved;       ///< The node's own.
    ObjectState syncedState = ObjectState::None;  ///< Of the whole subtree, at the last sync.

private:
    std::string name;
    std::vector<std::shared_ptr<Entity>> children;
};

/// Draws one quad. Without a program and a geometry it only groups its children.
class Drawable final : public Entity {
public:
    using Entity::Entity;

    /// Gathers the textures' flags. All but `Loading` stay set until the next draw.
    ObjectState Sync(Microseconds time) override;
    bool BeginDraw(Render& /*render*/) override { return true; }
    void EndDraw(Render& /*render*/) override { Draw(); }

    std::vector<std::shared_ptr<Texture>> textures;  ///< Bound to consecutive slots.
    std::shared_ptr<Geometry> geometry;
    std::shared_ptr<UniformBuffer> uniforms;  ///< Takes the place of the scene's block.
    std::shared_ptr<Program> program;

private:
    void Draw();
};

/// Has its subtree drawn into an image, and provides that image. Without one, the subtree draws
/// into the enclosing pass's.
class RenderPass final : public AssetProvider, public Entity {
public:
    using Entity::Entity;

    /// After `count` draws the image keeps its content and the subtree is skipped.
    void SetFrameLimit(uint32_t count) { frameLimit = count; }
    uint32_t GetFramesDrawn() const { return framesDrawn; }

    ObjectState GetState(Microseconds /*time*/) override { return state; }
    /// Ignores all but images.
    void SetSample(const std::shared_ptr<AssetSample>& sample) override;
    std::shared_ptr<AssetSample> GetSample() override { return target; }

    ObjectState Sync(Microseconds time) override;
    bool BeginDraw(Render& render) override;
    void EndDraw(Render& render) override;

private:
    std::shared_ptr<ImageSample> target;
    std::optional<uint32_t> frameLimit;
    uint32_t framesDrawn = 0;
};

/// Whether the sources behind these flags have a picture to draw. Their last one comes with both
/// `Changed` and `Completed`.
constexpr bool HasPicture(ObjectState flags) {
    return !HasAny(flags, ObjectState::Loading) &&
           (!HasAny(flags, ObjectState::Completed) || HasAny(flags, ObjectState::Changed));
}

}  // namespace ZARN
