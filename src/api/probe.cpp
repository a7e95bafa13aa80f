// The exports that examine a source file.

#include <memory>

#include "api/engine_handle.h"
#include "engine/file_descriptor.h"

using ZARN::FileDescriptor;

// The getter below hands the capability bits to the host unconverted, so a difference from the
// public constants has to stop the build.
static_assert(FileDescriptor::kEacProjection == ZARN_CAPABILITY_EAC);
static_assert(FileDescriptor::kDecodable == ZARN_CAPABILITY_DECODABLE);

/// What a `zarn_file_descriptor*` points to.
struct FileDescriptorHandle {
    FileDescriptor findings;
};

namespace {

// A null descriptor reads as a default-constructed one, which spares the getters a check of their
// own.
FileDescriptor FindingsOf(const zarn_file_descriptor* descriptor) {
    return descriptor ? descriptor->findings : FileDescriptor();
}

}  // namespace

// Takes the input path and features as they are set now; a later change to the settings leaves
// these findings as they were. A failure gives null and nothing else: the error callback is not
// called from here.
zarn_file_descriptor* zarn_file_descriptor_create(zarn_engine* engine) {
    if (!engine) return nullptr;
    try {
        auto descriptor = std::make_unique<FileDescriptorHandle>();
        descriptor->findings = FileDescriptor::Create(engine->render, engine->settings.inputPath,
                                                      engine->settings.features);
        return descriptor.release();
    } catch (...) {
        return nullptr;
    }
}

void zarn_file_descriptor_destroy(zarn_file_descriptor* descriptor) {
    // The owner deletes the handle on return, and a null one is ignored.
    const std::unique_ptr<FileDescriptorHandle> owner(descriptor);
}

uint64_t zarn_file_descriptor_get_size(const zarn_file_descriptor* descriptor) {
    return FindingsOf(descriptor).size;
}

uint32_t zarn_file_descriptor_get_capabalities(const zarn_file_descriptor* descriptor) {
    return FindingsOf(descriptor).capabilities;
}

int64_t zarn_file_descriptor_get_duration(const zarn_file_descriptor* descriptor) {
    return FindingsOf(descriptor).duration.count();
}

uint32_t zarn_file_descriptor_get_framerate_numerator(const zarn_file_descriptor* descriptor) {
    return FindingsOf(descriptor).frameRate.numerator;
}

uint32_t zarn_file_descriptor_get_framerate_denominator(const zarn_file_descriptor* descriptor) {
    return FindingsOf(descriptor).frameRate.denominator;
}
