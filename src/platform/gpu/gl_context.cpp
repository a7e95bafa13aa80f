#include "platform/gpu/gl_context.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/os/threads.h"

namespace ZARN::Platform {
namespace {

std::vector<EGLDeviceEXT> ListDevices() {
    EGLint count = 0;
    if (!epoxy_has_egl() || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device") ||
        !eglQueryDevicesEXT(0, nullptr, &count) || count <= 0) {
        return {};
    }
    std::vector<EGLDeviceEXT> devices(count);
    if (!eglQueryDevicesEXT(count, devices.data(), &count)) return {};
    devices.resize(count);
    return devices;
}

bool IsHardware(EGLDeviceEXT device) {
    const char* extensions = eglQueryDeviceStringEXT(device, EGL_EXTENSIONS);
    return !extensions || !epoxy_extension_in_string(extensions, "EGL_MESA_device_software");
}

void DescribeVertices() {
    GLuint layout = 0;
    glCreateVertexArrays(1, &layout);
    glBindVertexArray(layout);
    glVertexAttribFormat(0, 4, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, position));
    glVertexAttribFormat(1, 2, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, textureCoordinate));
    for (const GLuint location : {0, 1}) {
        glVertexAttribBinding(location, 0);
        glEnableVertexAttribArray(location);
    }
}

void BindSampler() {
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    for (const GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
        glSamplerParameteri(sampler, filter, GL_LINEAR);
    }
    for (const GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glSamplerParameteri(sampler, axis, GL_CLAMP_TO_EDGE);
    }
    for (GLuint slot = 0; slot < DrawCall::kInputSlots; ++slot) glBindSampler(slot, sampler);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

}  // namespace

GlContext::Lock::Lock(GlContext& context) : context(context), guard(context.mutex) {
    if (context.lockDepth++ > 0) return;
    // A context that the thread has current stays so. When it is another window system's, EGL
    // sees none, but refuses the switch.
    madeCurrent = eglGetCurrentContext() == EGL_NO_CONTEXT &&
                  eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context.handle);
    context.current = madeCurrent;
}

GlContext::Lock::~Lock() {
    if (--context.lockDepth > 0) return;
    context.current = false;
    if (madeCurrent)
        eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GlContext::Lock::Succeeded() const {
    if (!IsCurrent()) return false;
    // A driver may hold one flag for each kind of error, and a lost context never runs out of them.
    constexpr int kErrorKinds = 8;
    int errors = 0;
    while (errors < kErrorKinds && glGetError() != GL_NO_ERROR) ++errors;
    return errors == 0;
}

void GlContext::Lock::Check(const char* operation) const {
    if (!Succeeded()) throw GpuError(std::string("The graphics device refused to ") + operation);
}

std::shared_ptr<GlContext> GlContext::Open() {
    // The caller's thread is the host's, and may have a context of its own current, so the device
    // is opened on a thread of its own. Should the device's first work never end, that thread is
    // let go, to wait on for ever with the device.
    struct Opening : WatchedThread::State {
        std::shared_ptr<GlContext> context;  ///< Once it has been proved.
    };
    const auto opening = std::make_shared<Opening>();
    std::optional<RunningTime> proving;
    WatchedThread thread(
        opening,
        [&opening = *opening] {
            std::shared_ptr<GlContext> context = OpenBest();
            opening.Watched([&] { context->Prove(); });
            // Handed over whole, so that the caller's share is the last and the device ends on one
            // of the caller's threads.
            const std::lock_guard lock(opening.mutex);
            opening.context = std::move(context);
        },
        [&](const WatchedThread::Call& call) {
            if (!proving) proving.emplace().Begin(call.since);
            return proving->Look(WatchClock::now()) >= kLongestFirstWork;
        });
    // Joined, so that its heap is free again for the next thread that opens a device.
    if (!thread.Join()) throw GpuError("The graphics device does not carry out its work");
    return std::move(opening->context);
}

void GlContext::Prove() {
    const Lock lock(*this);
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 1, 1);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    constexpr GLfloat kBlack[4] = {};
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, kBlack);
    glFinish();
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
    glDeleteTextures(1, &texture);
}

std::shared_ptr<GlContext> GlContext::OpenBest() {
    // Drivers are not all safe against a second thread while they load.
    static std::mutex opening;
    const std::lock_guard lock(opening);

    const std::vector<EGLDeviceEXT> devices = ListDevices();
    for (const bool hardware : {true, false}) {
        std::shared_ptr<GlContext> best;
        for (EGLDeviceEXT device : devices) {
            if (IsHardware(device) != hardware) continue;
            const std::shared_ptr<GlContext> candidate = OpenOn(device);
            if (candidate && (!best || candidate->dedicatedKibibytes > best->dedicatedKibibytes)) {
                best = candidate;
            }
        }
        if (best) return best;
    }
    throw GpuError("No graphics device offers OpenGL 4.5 with SPIR-V");
}

std::shared_ptr<GlContext> GlContext::OpenOn(EGLDeviceEXT device) {
    // The whole process shares a device's display, so it is never terminated.
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    if (!eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return nullptr;

    // clang-format off
    constexpr EGLint kAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 5,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE};
    // clang-format on
    EGLContext handle = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kAttributes);
    if (handle == EGL_NO_CONTEXT) return nullptr;

    auto context = std::make_shared<GlContext>(display, handle);
    return context->SetUp() ? context : nullptr;
}

bool GlContext::SetUp() {
    const Lock lock(*this);  // On a thread of its own, which has no context current.
    if (!lock.Succeeded() || !epoxy_has_gl_extension("GL_ARB_gl_spirv")) return false;

    name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    GLint largest[3] = {};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest[0]);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &largest[1]);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &largest[2]);
    largestTextureSize = static_cast<uint32_t>(std::max(0, *std::ranges::min_element(largest)));
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &dedicatedKibibytes);
    }

    // The top of the viewport is row 0, as it is for pictures in memory.
    glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCreateFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    DescribeVertices();
    BindSampler();
    return lock.Succeeded();
}

GlContext::~GlContext() {
    eglDestroyContext(display, handle);
}

GlObject::~GlObject() {
    context->RunIfPossible([this](const GlContext::Lock& /*lock*/) {
        switch (kind) {
            case Kind::Texture: glDeleteTextures(1, &name); break;
            case Kind::Buffer: glDeleteBuffers(1, &name); break;
            case Kind::Shader: glDeleteShader(name); break;
            case Kind::Program: glDeleteProgram(name); break;
        }
    });
}

GlPlaneFormat PlaneFormat(PixelFormat format, size_t plane) {
    switch (format) {
        case PixelFormat::Rgba8: return {GL_RGBA8, GL_RGBA, 4};
        case PixelFormat::Bgra8: return {GL_RGBA8, GL_BGRA, 4};
        case PixelFormat::Nv12:
            if (plane == 1) return {GL_RG8, GL_RG, 2};
            [[fallthrough]];
        case PixelFormat::A8:
        case PixelFormat::R8: return {GL_R8, GL_RED, 1};
        default: return {GL_NONE, GL_NONE, 0};
    }
}

}  // namespace ZARN::Platform
