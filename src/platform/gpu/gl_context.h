// The OpenGL side of the device. Nothing outside this folder includes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "platform/gpu/device.h"
#include "platform/gpu/formats.h"

namespace ZARN::Platform {

/// An OpenGL 4.5 core context without a surface, current only while work is run with it.
///
/// A thread that calls in may have a context of its own current, such as a host that draws with
/// OpenGL itself. That context stays current, untouched, and the work is done on a thread of the
/// device's own meanwhile. Any other thread does the work itself.
class GlContext {
public:
    /// The device lock. Its holder has the context current and may call OpenGL.
    class Lock {
    public:
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        /// Whether every call since the last question was carried out.
        bool Succeeded() const;
        /// Throws `GpuError` unless `Succeeded`.
        void Check(const char* operation) const;

    private:
        friend class GlContext;

        /// Does not throw. Leaves the context aside where the thread has another one current.
        explicit Lock(GlContext& context);
        ~Lock();

        bool IsCurrent() const { return context.current; }

        GlContext& context;
        std::lock_guard<std::recursive_mutex> guard;
        bool madeCurrent = false;
    };

    /// The context of the best device. Throws `GpuError` when none will do.
    static std::shared_ptr<GlContext> Open();

    GlContext(EGLDisplay display, EGLContext handle) : display(display), handle(handle) {}
    ~GlContext();

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    /// Calls `work` with a `const Lock&` and returns what it returns; it may call `Run` again.
    /// Throws `GpuError` when the context cannot be made current, and what `work` throws.
    template <typename Work>
    auto Run(Work&& work) -> std::invoke_result_t<Work&, const Lock&>;

    /// `Run`, for destructors: work that cannot be done is left undone. A context frees whatever it
    /// still holds along with itself.
    template <typename Work>
    void RunIfPossible(Work&& work) noexcept;

    const std::string& GetName() const { return name; }
    uint32_t GetLargestTextureSize() const { return largestTextureSize; }
    /// Always bound for drawing.
    GLuint GetFramebuffer() const { return framebuffer; }

private:
    /// Runs `task` on a thread that has no context current, and waits for it.
    template <typename Task>
    static auto Elsewhere(Task&& task) {
        return std::async(std::launch::async, std::forward<Task>(task)).get();
    }

    /// A driver that could not start a thread of its own may wait for it at its first draw, and
    /// at every later one. The first work of a device is a clear of one pixel, and may take this
    /// long, in time in which the process could run, before the device is given up.
    static constexpr std::chrono::seconds kLongestFirstWork{20};

    static std::shared_ptr<GlContext> OpenOn(EGLDeviceEXT device);
    static std::shared_ptr<GlContext> OpenBest();
    bool SetUp();
    /// Carries out a first piece of work, and waits for it.
    void Prove();

    EGLDisplay display;
    EGLContext handle;
    std::string name;
    uint32_t largestTextureSize = 0;  ///< That can also be drawn into, on either side.
    GLint dedicatedKibibytes = 0;
    GLuint framebuffer = 0;

    std::recursive_mutex mutex;
    // Both belong to the thread that holds `mutex`.
    int lockDepth = 0;
    bool current = false;
};

template <typename Work>
auto GlContext::Run(Work&& work) -> std::invoke_result_t<Work&, const Lock&> {
    {
        const Lock lock(*this);
        if (lock.IsCurrent()) return work(lock);
    }
    return Elsewhere([this, &work] {
        const Lock lock(*this);
        if (!lock.IsCurrent()) throw GpuError("The graphics device cannot be used");
        return work(lock);
    });
}

template <typename Work>
void GlContext::RunIfPossible(Work&& work) noexcept {
    try {
        Run(std::forward<Work>(work));
    } catch (const std::exception&) {  // The device is lost, or there is no thread to spare.
    }
}

/// Owns one OpenGL name.
class GlObject {
public:
    enum class Kind { Texture, Buffer, Shader, Program };

    GlObject(std::shared_ptr<GlContext> context, Kind kind, GLuint name)
        : context(std::move(context)), kind(kind), name(name) {}
    ~GlObject();

    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    GLuint Name() const { return name; }

private:
    std::shared_ptr<GlContext> context;
    Kind kind;
    GLuint name;
};

struct GlPlaneFormat {
    GLenum storage;
    GLenum transfer;  ///< The order of the bytes in system memory.
    size_t bytesPerPixel;
};

GlPlaneFormat PlaneFormat(PixelFormat format, size_t plane);

}  // namespace ZARN::Platform
