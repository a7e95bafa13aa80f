/*
 * Carries out device work in OpenGL: making textures, buffers and programs, filling and copying
 * them, clearing and drawing. The GL calls run inside `GlContext::Run`, which hands each piece of
 * work a lock to query for errors. Creation goes through `Make` and answers failure with an empty
 * handle, while the other operations let a `GpuError` reach the caller. Draws and clears share the
 * context's framebuffer, so `Attachments` fits it out for each and strips it afterwards.
 */
#include "platform/gpu/device.h"

#include <cstring>

#include "platform/gpu/gl_context.h"

namespace ZARN::Platform {
namespace {

constexpr int kCubeFaces = 6;

// An empty handle gives 0, the GL name for no object, so binding the result clears the binding
// point.
GLuint NameOf(const std::shared_ptr<const GlObject>& object) {
    return object ? object->Name() : 0;
}

// Allocates immutable storage with a single level, so size and format are settled for the life of
// the texture. The size comes from the plane and not the description, because a chroma plane is
// smaller than its picture.
GLuint AllocatePlane(const TextureDescription& description, GLenum storage, const GpuView& plane) {
    const auto width = static_cast<GLsizei>(plane.width);
    const auto height = static_cast<GLsizei>(plane.height);
    GLuint name = 0;
    switch (description.dimension) {
        case ImageDimension::Texture1D:
            glCreateTextures(GL_TEXTURE_1D, 1, &name);
            glTextureStorage1D(name, 1, storage, width);
            break;
        case ImageDimension::Texture3D:
            glCreateTextures(GL_TEXTURE_3D, 1, &name);
            glTextureStorage3D(name, 1, storage, width, height,
                               static_cast<GLsizei>(description.depth));
            break;
        default:
            const bool isCube = description.dimension == ImageDimension::Cube;
            glCreateTextures(isCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &name);
            // For a cube map this one call allocates all six faces.
            glTextureStorage2D(name, 1, storage, width, height);
    }
    if (description.format == PixelFormat::A8) {
        // The single stored channel is read as red. With this swizzle a sample holding r reaches
        // the shader as (0, 0, 0, r).
        constexpr GLint kRedAsAlpha[] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, kRedAsAlpha);
    }
    return name;
}

/// Drivers trust a module to be well formed, so one that is cut short must not reach them.
bool IsWholeSpirvModule(std::span<const uint8_t> bytes) {
    constexpr uint32_t kMagic = 0x07230203;
    constexpr size_t kHeaderWords = 5;
    constexpr uint32_t kFunctionEnd = 1U << 16 | 56;  // One word long, operation 56.

    std::vector<uint32_t> words(bytes.size() / sizeof(uint32_t));
    // There must be whole words and at least one beyond the header: 26 bytes make 6 words but
    // leave 2 bytes over, so they are refused.
    if (words.size() <= kHeaderWords || bytes.size() % sizeof(uint32_t) != 0) return false;
    // Copied because the bytes need not be aligned for 32-bit access.
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if (words[0] != kMagic) return false;

    size_t instruction = kHeaderWords;
    // The upper half of an instruction's first word is its length in words, and the walk must land
    // exactly on the last word. With 8 words, a two-word instruction at index 5 leads to 7, where
    // the function end has to stand. An instruction cut short steps past the end and fails the
    // final comparison.
    while (instruction < words.size() - 1) {
        const uint32_t length = words[instruction] >> 16;
        // A length of 0 would keep the loop on the same word forever.
        if (length == 0) return false;
        instruction += length;
    }
    return instruction == words.size() - 1 && words.back() == kFunctionEnd;
}

bool LoadShader(const GlObject& shader, std::span<const uint8_t> module) {
    if (!IsWholeSpirvModule(module)) return false;
    const GLuint name = shader.Name();
    glShaderBinary(1, &name, GL_SHADER_BINARY_FORMAT_SPIR_V_ARB, module.data(),
                   static_cast<GLsizei>(module.size()));
    // A SPIR-V shader is compiled by specialising it, so the status is only meaningful after this
    // call. The entry point has to be called "main", and no specialisation constants are set.
    glSpecializeShaderARB(name, "main", 0, nullptr, nullptr);
    GLint compiled = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE;
}

/// Attaches the targets of one draw or clear, and lets go of them again.
class Attachments {
public:
    Attachments(GLuint framebuffer, std::span<const GpuView> targets) : framebuffer(framebuffer) {
        for (const GpuView& target : targets) {
            // Targets take colour attachments in order, so the target at index 1 receives fragment
            // output 1.
            const auto point = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + points.size());
            // A negative face stands for the whole plane; otherwise the face number selects one
            // layer of a cube map.
            if (target.face < 0) {
                glNamedFramebufferTexture(framebuffer, point, NameOf(target.plane), 0);
            } else {
                glNamedFramebufferTextureLayer(framebuffer, point, NameOf(target.plane), 0,
                                               target.face);
            }
            points.push_back(point);
        }
        // Set for each use, since the framebuffer keeps the list of the previous one, which may
        // have had a different number of targets.
        glNamedFramebufferDrawBuffers(framebuffer, static_cast<GLsizei>(points.size()),
                                      points.data());
    }

    ~Attachments() {
        // A texture left attached would still be part of the framebuffer for a later draw with
        // fewer targets.
        for (const GLenum point : points) glNamedFramebufferTexture(framebuffer, point, 0, 0);
    }

    // A copy would detach the same points a second time, perhaps while another use has them.
    Attachments(const Attachments&) = delete;
    Attachments& operator=(const Attachments&) = delete;

private:
    GLuint framebuffer;
    std::vector<GLenum> points;
};

/// What `work` makes, or an empty handle when the device cannot be reached.
template <typename Work>
auto Make(GlContext& context, Work&& work) -> std::invoke_result_t<Work&, const GlContext::Lock&> {
    // Only `GpuError` becomes an empty handle; other exceptions, such as `std::bad_alloc`, pass
    // through.
    try {
        return context.Run(std::forward<Work>(work));
    } catch (const GpuError&) {
        return {};
    }
}

}  // namespace

std::vector<GpuView> GpuTexture::ShaderResourceViews() const {
    return description.shaderResource ? planes : std::vector<GpuView>();
}

std::vector<GpuView> GpuTexture::RenderTargetViews() const {
    if (!description.renderTarget) return {};
    if (description.dimension == ImageDimension::Texture2D) return planes;
    // Textures of one or three dimensions offer no target views, even when `renderTarget` is set.
    if (description.dimension != ImageDimension::Cube) return {};

    // The six views share one texture and differ only in `face`, which `Attachments` uses to pick
    // the layer.
    std::vector<GpuView> faces(kCubeFaces, planes.front());
    for (int face = 0; face < kCubeFaces; ++face) faces[face].face = face;
    return faces;
}

GpuDevice::GpuDevice() : context(GlContext::Open()) {}

const std::string& GpuDevice::GetName() const {
    return context->GetName();
}

uint32_t GpuDevice::GetLargestTextureSize() const {
    return context->GetLargestTextureSize();
}

GpuTexture GpuDevice::CreateTexture(const TextureDescription& description) {
    if (description.dimension == ImageDimension::None) return {};
    GpuTexture texture;
    texture.description = description;
    // Sizes are settled first; the GL objects are added to these planes inside the lambda below.
    texture.planes = {{.width = description.width, .height = description.height}};
    if (description.format == PixelFormat::Nv12) {
        // Chroma has half the size in each direction, rounded up so that an odd last column or row
        // is covered: 1919 by 1079 gives 960 by 540.
        texture.planes.push_back(
            {.width = (description.width + 1) / 2, .height = (description.height + 1) / 2});
    }

    return Make(*context, [&](const GlContext::Lock& lock) {
        for (size_t index = 0; index < texture.planes.size(); ++index) {
            GpuView& plane = texture.planes[index];
            const GLenum storage = PlaneFormat(description.format, index).storage;
            plane.plane = std::make_shared<GlObject>(context, GlObject::Kind::Texture,
                                                     AllocatePlane(description, storage, plane));
        }
        // If any plane failed, the whole texture is given up, so a caller does not receive one
        // with planes missing.
        return lock.Succeeded() ? texture : GpuTexture();
    });
}

GpuBuffer GpuDevice::CreateBuffer(std::span<const std::byte> content) {
    return Make(*context, [&](const GlContext::Lock& lock) {
        GLuint name = 0;
        glCreateBuffers(1, &name);
        const GpuBuffer buffer{std::make_shared<GlObject>(context, GlObject::Kind::Buffer, name),
                               content.size()};
        // The size is now fixed, but the flag allows `glNamedBufferSubData` to replace the
        // content, which `Upload` depends on.
        glNamedBufferStorage(name, static_cast<GLsizeiptr>(content.size()), content.data(),
                             GL_DYNAMIC_STORAGE_BIT);
        return lock.Succeeded() ? buffer : GpuBuffer();
    });
}

GpuProgram GpuDevice::CreateProgram(std::span<const uint8_t> vertex,
                                    std::span<const uint8_t> fragment) {
    return Make(*context, [&](const GlContext::Lock& lock) {
        // The shaders are needed only for linking, so they are local here; a linked program keeps
        // its own executable code.
        const GlObject vertexShader(context, GlObject::Kind::Shader,
                                    glCreateShader(GL_VERTEX_SHADER));
        const GlObject fragmentShader(context, GlObject::Kind::Shader,
                                      glCreateShader(GL_FRAGMENT_SHADER));
        const GLuint name = glCreateProgram();
        const GpuProgram program{
            std::make_shared<GlObject>(context, GlObject::Kind::Program, name)};

        GLint linked = GL_FALSE;
        // If either module is refused, linking is skipped and `linked` stays false, which gives an
        // empty program.
        if (LoadShader(vertexShader, vertex) && LoadShader(fragmentShader, fragment)) {
            glAttachShader(name, vertexShader.Name());
            glAttachShader(name, fragmentShader.Name());
            glLinkProgram(name);
            glGetProgramiv(name, GL_LINK_STATUS, &linked);
        }
        return lock.Succeeded() && linked == GL_TRUE ? program : GpuProgram();
    });
}

void GpuDevice::Upload(const GpuTexture& texture, std::span<const PlanePixels> planes) {
    // The caller supplies one entry for each plane in the texture's order, so NV12 needs luma
    // followed by chroma.
    if (planes.size() != texture.planes.size()) throw GpuError("Wrong number of planes");
    context->Run([&](const GlContext::Lock& lock) {
        for (size_t index = 0; index < planes.size(); ++index) {
            const GpuView& plane = texture.planes[index];
            const GlPlaneFormat format = PlaneFormat(texture.description.format, index);
            // GL counts the row length in pixels, while the stride is in bytes: 2048 bytes at 4
            // bytes per pixel give 1024. The stride should be a multiple of the pixel size, as the
            // division drops any remainder.
            glPixelStorei(GL_UNPACK_ROW_LENGTH,
                          static_cast<GLint>(planes[index].stride / format.bytesPerPixel));
            glTextureSubImage2D(plane.plane->Name(), 0, 0, 0, static_cast<GLsizei>(plane.width),
                                static_cast<GLsizei>(plane.height), format.transfer,
                                GL_UNSIGNED_BYTE, planes[index].data);
        }
        lock.Check("take a picture");
    });
}

void GpuDevice::Upload(const GpuBuffer& buffer, std::span<const std::byte> content) {
    context->Run([&](const GlContext::Lock& lock) {
        // Writes from the start of the buffer. The content may be shorter than the buffer but not
        // longer, because the storage cannot grow.
        glNamedBufferSubData(NameOf(buffer.object), 0, static_cast<GLsizeiptr>(content.size()),
                             content.data());
        lock.Check("fill a buffer");
    });
}

void GpuDevice::Copy(const GpuTexture& from, const GpuTexture& to) {
    // Equal formats also mean equal plane counts for textures from `CreateTexture`, which the
    // shared index below relies on.
    if (from.description.format != to.description.format) throw GpuError("Different formats");
    context->Run([&](const GlContext::Lock& lock) {
        for (size_t index = 0; index < from.planes.size(); ++index) {
            const GpuView& plane = to.planes[index];
            // The extent is that of the destination, so the source must be at least as large. Both
            // have to be two-dimensional.
            glCopyImageSubData(from.planes[index].plane->Name(), GL_TEXTURE_2D, 0, 0, 0, 0,
                               plane.plane->Name(), GL_TEXTURE_2D, 0, 0, 0, 0,
                               static_cast<GLsizei>(plane.width),
                               static_cast<GLsizei>(plane.height), 1);
        }
        lock.Check("copy a picture");
    });
}

void GpuDevice::Clear(std::span<const GpuView> targets, const std::array<float, 4>& rgba) {
    context->Run([&](const GlContext::Lock& lock) {
        // One at a time, since they may differ in size.
        for (const GpuView& target : targets) {
            const Attachments attached(context->GetFramebuffer(), {&target, 1});
            // Each target is attached alone, so it is draw buffer 0 every time.
            glClearBufferfv(GL_COLOR, 0, rgba.data());
        }
        lock.Check("clear a picture");
    });
}

void GpuDevice::Draw(const DrawCall& call) {
    // Checked before the context is entered, because the names of both are read below without a
    // further test.
    if (!call.program || !call.vertices) throw GpuError("A draw needs a program and vertices");
    context->Run([&](const GlContext::Lock& lock) {
        // Has to stay in scope until the draw is issued; its destructor detaches the targets when
        // the lambda ends.
        const Attachments attached(context->GetFramebuffer(), call.targets);
        const Rectangle& area = call.viewport;
        // GL wants an origin and a size, so the corners are converted: x from 10 to 110 becomes a
        // width of 100.
        glViewportIndexedf(0, area.x1, area.y1, area.x2 - area.x1, area.y2 - area.y1);
        glUseProgram(call.program.object->Name());
        glBindVertexBuffer(0, call.vertices.object->Name(), 0, sizeof(GpuVertex));
        for (GLuint slot = 0; slot < call.constants.size(); ++slot) {
            glBindBufferBase(GL_UNIFORM_BUFFER, slot, NameOf(call.constants[slot].object));
        }
        // Unbinds every input unit first, so a slot left empty in this call does not keep a
        // texture from an earlier draw.
        glBindTextures(0, DrawCall::kInputSlots, nullptr);
        for (GLuint slot = 0; slot < call.inputs.size(); ++slot) {
            if (call.inputs[slot].plane) glBindTextureUnit(slot, call.inputs[slot].plane->Name());
        }
        // The vertex count follows from the buffer's size in bytes. Vertices form separate
        // triangles, so six of them draw two.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(call.vertices.size / sizeof(GpuVertex)));
        lock.Check("draw");
    });
}

void GpuDevice::Flush() {
    context->Run([](const GlContext::Lock& lock) {
        // Sends queued commands on their way without waiting for them, unlike `glFinish` below.
        glFlush();
        lock.Check("flush");
    });
}

void GpuDevice::Finish() {
    context->Run([](const GlContext::Lock& lock) {
        // Blocks until the device has completed all earlier commands, and the context stays
        // occupied for that time.
        glFinish();
        lock.Check("finish");
    });
}

}  // namespace ZARN::Platform
