/*
 * Runs a GpuDevice through uploads, copies, clears and draws, and judges the results by the bytes
 * that a GpuReadback returns. Most tests fill a texture and fetch it through Read, while one
 * drives the readback itself to change the texture in between. The last two check isolation:
 * devices shared between threads, and a device living beside an EGL context that the calling
 * thread already has current.
 */
#include "platform/gpu/device.h"

#include <numeric>
#include <thread>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gmock/gmock.h>

namespace ZARN::Platform {
namespace {

using testing::Each;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

// Returns a copy because the span does not own its bytes and the readback ends with this function.
Bytes Read(GpuDevice& device, const GpuTexture& texture) {
    GpuReadback readback(device);
    readback.Start(texture);
    const std::span<const uint8_t> bytes = readback.Wait();
    EXPECT_TRUE(readback.IsReady());
    return {bytes.begin(), bytes.end()};
}

/// A context of a host's own, current on the calling thread, with one buffer in it.
class HostContext {
public:
    // Needs neither a window nor a surface, since it takes the first EGL device and makes the
    // context current without one. Binding the buffer matters: glGenBuffers merely reserves a
    // name, and glIsBuffer denies it until it is first bound.
    HostContext() {
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        eglQueryDevicesEXT(1, &device, &count);
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        eglInitialize(display, nullptr, nullptr);
        eglBindAPI(EGL_OPENGL_API);
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }

    ~HostContext() {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }

    // A copy would destroy the same context a second time.
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    // Must run on the thread that made the host, as the current context and its bindings belong to
    // a thread.
    bool IsAsItWas() const {
        GLint bound = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        return eglGetCurrentContext() == context && glIsBuffer(buffer) == GL_TRUE &&
               static_cast<GLuint>(bound) == buffer && glGetError() == GL_NO_ERROR;
    }

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint buffer = 0;
};

TEST(GpuDevice, PaddedPlanesAreUploadedCopiedAndReadBackPacked) {
    GpuDevice device;
    const TextureDescription nv12 = {.format = PixelFormat::Nv12, .width = 3, .height = 2};
    const GpuTexture first = device.CreateTexture(nv12);
    const GpuTexture second = device.CreateTexture(nv12);
    // Two luma rows of 8 bytes and one chroma row of 8 make 24. Width 3 keeps bytes 0 to 2 and 8
    // to 10 of luma; chroma rounds up to two pairs, bytes 16 to 19.
    Bytes memory(24);
    std::iota(memory.begin(), memory.end(), 0);

    const PlanePixels planes[] = {{memory.data(), 8}, {memory.data() + 16, 8}};
    device.Upload(first, planes);
    device.Copy(first, second);
    EXPECT_THAT(Read(device, second), ElementsAre(0, 1, 2, 8, 9, 10, 16, 17, 18, 19));
}

TEST(GpuDevice, AReadbackKeepsThePictureAsItWasAtTheStart) {
    GpuDevice device;
    const GpuTexture texture =
        device.CreateTexture({.format = PixelFormat::Bgra8, .width = 1, .renderTarget = true});
    device.Clear(texture.RenderTargetViews(), {1, 0, 0, 1});
    GpuReadback readback(device);
    readback.Start(texture);
    // Comes after Start on purpose: a readback that looked at the texture late would give 255, 0,
    // 0, 0 instead of the red in BGRA order.
    device.Clear(texture.RenderTargetViews(), {0, 0, 1, 0});

    const std::span<const uint8_t> bytes = readback.Wait();
    EXPECT_THAT(Bytes(bytes.begin(), bytes.end()), ElementsAre(0, 0, 255, 255));
}

TEST(GpuDevice, RefusesWhatItCannotMakeAndCarriesOn) {
    GpuDevice device;
    EXPECT_FALSE(device.CreateTexture({.format = PixelFormat::Unknown, .width = 4}));
    EXPECT_FALSE(device.CreateTexture({.format = PixelFormat::R8, .width = 0}));
    EXPECT_FALSE(device.CreateTexture({.format = PixelFormat::R8, .width = 1U << 30}));
    EXPECT_FALSE(device.CreateBuffer({}));
    EXPECT_THROW(device.Draw({}), GpuError);
    // Creating textures after the refusals shows that the device is still usable.
    for (const auto dimension : {ImageDimension::Texture1D, ImageDimension::Texture3D}) {
        EXPECT_TRUE(
            device.CreateTexture({.dimension = dimension, .format = PixelFormat::A8, .width = 4}));
    }
}

TEST(GpuDevice, ThreadsShareDevicesWithoutDisturbingEachOther) {
    // Declared before the threads, so that the threads, destroyed first, have joined before the
    // devices go.
    GpuDevice devices[2];
    std::jthread threads[4];
    for (int index = 0; index < 4; ++index) {
        // Threads 0 and 2 share one device, 1 and 3 the other. The index is captured by value
        // because the loop goes on changing it.
        threads[index] = std::jthread([&device = devices[index % 2], index] {
            for (int round = 0; round < 20; ++round) {
                const GpuTexture texture = device.CreateTexture(
                    {.format = PixelFormat::R8, .width = 64, .height = 64, .renderTarget = true});
                // Gives each thread its own range, such as 150 to 169 for thread 3, so a pixel
                // from another thread's texture shows up, and the level stays below 255.
                const int level = 50 * index + round;
                device.Clear(texture.RenderTargetViews(), {static_cast<float>(level) / 255});
                ASSERT_THAT(Read(device, texture), Each(level));
            }
        });
    }
}

TEST(GpuDevice, WorksBesideTheContextThatTheCallingThreadHasCurrent) {
    const HostContext host;
    {
        // The inner scope ends the device before the last check, so its destruction is tested
        // against the host's context too.
        GpuDevice device;
        const GpuTexture texture = device.CreateTexture(
            {.format = PixelFormat::R8, .width = 8, .height = 8, .renderTarget = true});
        device.Clear(texture.RenderTargetViews(), {0.5F});
        // 0.5 of 255 is 127.5, expected as 128.
        EXPECT_THAT(Read(device, texture), Each(128));
        EXPECT_TRUE(host.IsAsItWas());
    }
    EXPECT_TRUE(host.IsAsItWas());
}

}  // namespace
}  // namespace ZARN::Platform
