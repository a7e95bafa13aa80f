/*
 * Copies a texture's planes into a buffer that stays mapped, so the caller reads the pixels in
 * place once the device has written them. `Start` sizes the buffer, queues the copies and puts a
 * fence behind them; `IsReady` and `Wait` both ask `AwaitFence`, which drops the fence once it is
 * signalled. The members change under the device lock but are also read outside it, so the lock
 * alone does not let two threads share an object.
 */
#include "platform/gpu/device.h"
#include "platform/gpu/gl_context.h"

namespace ZARN::Platform {
namespace {

/// How long a wait keeps the device lock before other threads get a turn.
constexpr uint64_t kWaitSliceNanoseconds = 2'000'000;

size_t PlaneBytes(const GpuView& plane, const GlPlaneFormat& format) {
    return size_t{plane.width} * plane.height * format.bytesPerPixel;
}

}  // namespace

GpuReadback::GpuReadback(GpuDevice& device) : context(device.context) {}

GpuReadback::~GpuReadback() {
    context->RunIfPossible(
        [this](const GlContext::Lock& /*lock*/) { glDeleteSync(static_cast<GLsync>(fence)); });
}

void GpuReadback::Start(const GpuTexture& texture) {
    const PixelFormat pixelFormat = texture.description.format;
    size_t size = 0;
    for (size_t index = 0; index < texture.planes.size(); ++index) {
        size += PlaneBytes(texture.planes[index], PlaneFormat(pixelFormat, index));
    }

    context->Run([&](const GlContext::Lock& lock) {
        Reserve(size);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer->Name());
        // With a pack buffer bound, the pointer argument is an offset into it. For a 4 by 2 NV12
        // texture, luma goes to 0 and chroma to 8, 12 bytes in all.
        uintptr_t offset = 0;
        for (size_t index = 0; index < texture.planes.size(); ++index) {
            const GpuView& plane = texture.planes[index];
            const GlPlaneFormat format = PlaneFormat(pixelFormat, index);
            glGetTextureImage(plane.plane->Name(), 0, format.transfer, GL_UNSIGNED_BYTE,
                              static_cast<GLsizei>(size), reinterpret_cast<void*>(offset));
            offset += PlaneBytes(plane, format);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // The earlier picture may never have been waited for; a null fence is ignored.
        glDeleteSync(static_cast<GLsync>(fence));
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        lock.Check("read a picture back");
    });
}

bool GpuReadback::IsReady() {
    return AwaitFence(0);
}

std::span<const uint8_t> GpuReadback::Wait() {
    while (!AwaitFence(kWaitSliceNanoseconds)) continue;
    return mapped;
}

void GpuReadback::Reserve(size_t size) {
    // The mapping outlives each picture, so only a change of size, even to a smaller one, needs a
    // new buffer.
    if (buffer && mapped.size() == size) return;

    context->Run([&](const GlContext::Lock& lock) {
        mapped = {};
        buffer = nullptr;
        GLuint name = 0;
        glCreateBuffers(1, &name);
        // Owned before the storage is requested, so that the name is freed if the check below
        // throws.
        auto created = std::make_shared<GlObject>(context, GlObject::Kind::Buffer, name);
        constexpr GLbitfield kAccess =
            GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        const auto length = static_cast<GLsizeiptr>(size);
        glNamedBufferStorage(name, length, nullptr, kAccess | GL_CLIENT_STORAGE_BIT);
        const void* address = glMapNamedBufferRange(name, 0, length, kAccess);
        lock.Check("map a buffer");
        buffer = std::move(created);
        mapped = {static_cast<const uint8_t*>(address), size};
    });
}

bool GpuReadback::AwaitFence(uint64_t nanoseconds) {
    if (!fence) return true;
    return context->Run([&](const GlContext::Lock& lock) {
        const auto sync = static_cast<GLsync>(fence);
        const GLenum outcome = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, nanoseconds);
        // A failed wait raises an error and so throws here, which leaves only a timeout or a
        // signalled fence below.
        lock.Check("wait for a picture");
        if (outcome == GL_TIMEOUT_EXPIRED) return false;
        glDeleteSync(sync);
        fence = nullptr;
        return true;
    });
}

}  // namespace ZARN::Platform
