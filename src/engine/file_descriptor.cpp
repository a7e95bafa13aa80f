/*
 * Examines a file step by step and writes each finding into the descriptor as soon as it is known.
 * A step that fails, by returning early or by throwing, therefore leaves the earlier findings in
 * place and the later fields at their defaults.
 */
#include "engine/file_descriptor.h"

#include <filesystem>

#include "media/source/source_dispatch.h"
#include "pipeline/exception.h"
#include "platform/os/unicode.h"
#include "telemetry/timeline.h"

namespace ZARN {
namespace {

bool HasEacProjection(const std::string& path) {
    using namespace Telemetry;
    KTLMTimeline timeline;
    if (timeline.Open(path) != KTLMResult::Success ||
        timeline.ReadKeys(KTLMSourceMode::UserData, {"PRJT"}) != KTLMResult::Success) {
        return false;
    }
    const KTLMSampleRecord* sample = timeline.GetNextSample("PRJT");
    // The length is checked first because the next line copies four bytes; a longer record is
    // accepted and judged by its first four.
    if (!sample || sample->data.size() < 4) return false;
    const std::string projection(sample->data.begin(), sample->data.begin() + 4);
    return projection == "EACO" || projection == "EAC0" || projection == "EACT";
}

void Examine(FileDescriptor& descriptor, const std::shared_ptr<Render>& render,
             const std::u16string& path, uint32_t features) {
    // Throws if the size cannot be read, for instance when the file does not exist, and so skips
    // all that follows.
    descriptor.size = std::filesystem::file_size(ToUtf8(path));
    if (!HasEacProjection(ToUtf8(path))) return;
    // Set before the source is opened, so the flag stays even if the video turns out not to be
    // decodable.
    descriptor.capabilities |= FileDescriptor::kEacProjection;

    MediaSourceDispatch source(render);
    if (source.Open(path, features) != MediaSourceDispatch::OpenResult::Opened ||
        !source.CanDecodeAllVideoStreams()) {
        return;
    }
    descriptor.capabilities |= FileDescriptor::kDecodable;
    descriptor.frameRate = source.GetFrameRate();
    descriptor.duration = source.GetDuration();
}

}  // namespace

FileDescriptor FileDescriptor::Create(const std::shared_ptr<Render>& render,
                                      const std::u16string& path, uint32_t features) {
    FileDescriptor descriptor;
    // A failure only ends the examination.
    CatchAsCode([&] {
        Examine(descriptor, render, path, features);
        return ResultCode::Success;
    });
    return descriptor;
}

}  // namespace ZARN
