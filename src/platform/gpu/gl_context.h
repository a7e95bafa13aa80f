// The OpenGL side of the device. Nothing outside this folder includes it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "platform/gpu/formats.h"

namespace ZARN::Platform {

/// An OpenGL 4.5 core context without a surface. It is current only inside a `Lock`.
class GlContext {
public:
    /// The device lock. The thread that holds it may call OpenGL, and may take it again.
    class Lock {
    public:
        /// Does not throw, so that destructors can use it; `Check` reports a failure.
        explicit Lock(GlContext& context);
        ~Lock();

        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        /// Whether every call since the last question was carried out.
        bool Succeeded() const;
        /// Throws `GpuError` unless `Succeeded`.
        void Check(const char* operation) const;

    private:
        GlContext& context;
        std::lock_guard<std::recursive_mutex> guard;
    };

    /// The context of the best device. Throws `GpuError` when none will do.
    static std::shared_ptr<GlContext> Open();

    GlContext(EGLDisplay display, EGLContext handle) : display(display), handle(handle) {}
    ~GlContext();

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    const std::string& GetName() const { return name; }
    /// Always bound for drawing.
    GLuint GetFramebuffer() const { return framebuffer; }

private:
    static std::shared_ptr<GlContext> OpenOn(EGLDeviceEXT device);
    static std::shared_ptr<GlContext> OpenBest();
    bool SetUp();

    EGLDisplay display;
    EGLContext handle;
    std::string name;
    GLint dedicatedKibibytes = 0;
    GLuint framebuffer = 0;

    std::recursive_mutex mutex;
    int lockDepth = 0;
    bool current = false;
};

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
