// A graphics device and the few things that the engine does with one.
//
// Any thread may call anything here. Each call takes the device lock for as long as it runs and
// leaves no state behind, so threads cannot disturb each other's draws. The device carries the
// calls out in the order in which they were made. A thread that has an OpenGL context of its own
// current keeps it current and untouched.
//
// Textures, buffers and programs are shared handles: copies name the same object, and the last one
// frees it. A handle may outlive its device, but must not be given to another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gpu/formats.h"

namespace ZARN::Platform {

class GlContext;
class GlObject;

/// There is no usable device, or it did not carry out a command.
class GpuError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TextureDescription {
    ImageDimension dimension = ImageDimension::Texture2D;
    PixelFormat format = PixelFormat::Unknown;
    uint32_t width = 0;
    uint32_t height = 1;  ///< Equal to the width for a cube.
    uint32_t depth = 1;   ///< Only for three dimensions.
    bool shaderResource = false;
    bool renderTarget = false;

    bool operator==(const TextureDescription&) const = default;
};

/// One plane of a texture: to sample from, or to draw into.
struct GpuView {
    std::shared_ptr<const GlObject> plane;  ///< Null for an empty slot, which samples as black.
    uint32_t width = 0;
    uint32_t height = 0;
    int face = -1;  ///< 0 to 5 (+x, -x, +y, -y, +z, -z) to draw into a cube.
};

class GpuTexture {
public:
    explicit operator bool() const { return !planes.empty(); }
    const TextureDescription& GetDescription() const { return description; }

    /// One view for each plane. None unless the texture is a shader resource.
    std::vector<GpuView> ShaderResourceViews() const;
    /// One view for each plane of a flat texture or face of a cube. None unless the texture is a
    /// render target.
    std::vector<GpuView> RenderTargetViews() const;

private:
    friend class GpuDevice;
    friend class GpuReadback;

    TextureDescription description;
    std::vector<GpuView> planes;
};

/// Vertices or shader constants.
struct GpuBuffer {
    std::shared_ptr<const GlObject> object;
    size_t size = 0;

    explicit operator bool() const { return object != nullptr; }
};

struct GpuProgram {
    std::shared_ptr<const GlObject> object;

    explicit operator bool() const { return object != nullptr; }
};

/// What a vertex buffer holds; shaders find the fields at locations 0 and 1.
struct GpuVertex {
    std::array<float, 4> position;  ///< (-1, -1) is the bottom left of the viewport.
    std::array<float, 2> textureCoordinate;
};

struct Rectangle {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;

    bool operator==(const Rectangle&) const = default;
};

/// Everything that one draw uses.
struct DrawCall {
    static constexpr size_t kConstantSlots = 2;
    static constexpr size_t kInputSlots = 8;

    GpuProgram program;
    GpuBuffer vertices;  ///< A list of triangles, all of which are drawn.
    std::array<GpuBuffer, kConstantSlots> constants;
    /// Filtered linearly; clamped at the edges, and seamless between the faces of a cube.
    std::array<GpuView, kInputSlots> inputs;
    /// Output i of the program goes to target i. Up to six of one size, so the two planes of an
    /// NV12 texture take a draw each.
    std::vector<GpuView> targets;
    Rectangle viewport;  ///< In pixels, from the top left.
};

class GpuDevice {
public:
    /// Opens the hardware device with the most memory or, failing that, the software renderer.
    /// Needs no display. Throws `GpuError` when there is neither.
    GpuDevice();

    /// As the driver gives it.
    const std::string& GetName() const;
    /// The most pixels on either side of a flat texture that can be drawn into.
    uint32_t GetLargestTextureSize() const;

    // These return an empty handle when the device refuses.

    /// The content is undefined at first.
    GpuTexture CreateTexture(const TextureDescription& description);
    GpuBuffer CreateBuffer(std::span<const std::byte> content);
    /// Takes SPIR-V modules whose entry point is `main`.
    GpuProgram CreateProgram(std::span<const uint8_t> vertex, std::span<const uint8_t> fragment);

    // These throw `GpuError`.

    /// Replaces the content of a flat texture, given one entry for each of its planes.
    void Upload(const GpuTexture& texture, std::span<const PlanePixels> planes);
    void Upload(const GpuBuffer& buffer, std::span<const std::byte> content);
    /// Between flat textures of the same format and size.
    void Copy(const GpuTexture& from, const GpuTexture& to);
    void Clear(std::span<const GpuView> targets, const std::array<float, 4>& rgba);
    void Draw(const DrawCall& call);
    /// Sets the device to work on what it has been given so far.
    void Flush();
    /// Waits until it has done so.
    void Finish();

private:
    friend class GpuReadback;

    std::shared_ptr<GlContext> context;
};

/// Brings pictures back to system memory while the caller does something else. One thread at a
/// time may use an object; keep several to have several pictures in flight.
class GpuReadback {
public:
    explicit GpuReadback(GpuDevice& device);
    ~GpuReadback();

    GpuReadback(const GpuReadback&) = delete;
    GpuReadback& operator=(const GpuReadback&) = delete;

    /// Takes the picture that a flat texture holds now; it may be drawn into again at once. Throws
    /// `GpuError`.
    void Start(const GpuTexture& texture);

    /// Whether `Wait` would return at once.
    bool IsReady();

    /// The picture's planes, one after the other, with no padding. Valid until the next `Start`.
    /// Throws `GpuError`.
    std::span<const uint8_t> Wait();

private:
    void Reserve(size_t size);
    bool AwaitFence(uint64_t nanoseconds);

    std::shared_ptr<GlContext> context;
    std::shared_ptr<const GlObject> buffer;
    std::span<const uint8_t> mapped;
    void* fence = nullptr;  ///< Null when no picture is in flight.
};

}  // namespace ZARN::Platform
