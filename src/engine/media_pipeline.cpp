/*
 * Wires a recording to a preview window or a movie writer. A build opens the source, then the
 * target, then makes the scene and joins it to the target as an uncompressed video stream, so that
 * frames go from source to scene to target. The order counts: an export target takes its path from
 * the open source, and the scene its layout from the source's streams. AAC sound goes past the
 * scene, still compressed. One release undoes a build at any stage, and failures, exceptions,
 * teardowns and the next build rely on it.
 */
#include "engine/media_pipeline.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "engine/graph/layout_graphs.h"
#include "engine/preview/render_window.h"
#include "media/export/writer_dispatch.h"
#include "movie/remux/remux.h"
#include "pipeline/exception.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

/// Whatever keeps a source from being read is one failure to the host, but for a thread that the
/// system cannot spare: the source may well be sound.
template <typename Open>
void RequireSource(Open open) {
    try {
        if (open()) return;
    } catch (const std::system_error& error) {
        // A system error with any other code leaves the handler normally and ends in the throw
        // below, as a false result does.
        if (error.code() == std::errc::resource_unavailable_try_again) throw;
    } catch (...) {
        // Reported below, as the source's failure.
    }
    throw Exception(ResultCode::SourceUnavailable, u"Source Unavailable.");
}

bool Open(MediaSourceDispatch& source, const std::u16string& path, uint32_t features) {
    // A path that is not valid UTF-16 names no file, but its nearest spelling would name one.
    return IsValidUtf16(path) &&
           source.Open(path, features) == MediaSourceDispatch::OpenResult::Opened;
}

bool IsStill(const MediaSourceDispatch& source) {
    return source.GetStreamCount(StreamType::Image) > 0;
}

// The host's query and the running export both take their rate from here, so the two agree.
FrameRate EncodingRate(const MediaSourceDispatch& source) {
    return IsStill(source) ? kDefaultFrameRate : source.GetFrameRate();
}

}  // namespace

FrameRate MediaPipeline::ExportFrameRate(const std::shared_ptr<Render>& render,
                                         const std::u16string& path, uint32_t features) {
    // Assigned again only once the source has opened, so every other way out yields the default.
    FrameRate rate = kDefaultFrameRate;
    CatchAsCode([&] {
        // A still is known by its first bytes; of a movie, only the header is read.
        if (!IsValidUtf16(path) || MediaSourceDispatch::Recognize(path) != SourceKind::Movie) {
            return ResultCode::Success;
        }
        MediaSourceDispatch source(render);
        if (Open(source, path, features)) rate = EncodingRate(source);
        return ResultCode::Success;
    });
    return rate;
}

ResultCode MediaPipeline::BuildPipeline(const Settings& settings, uint32_t debugFlags,
                                        const PipelineEvents& events) {
    // A build may follow another without a teardown, and the steps below count on empty members.
    Release();
    try {
        const ResultCode code = Build(settings, debugFlags, events);
        if (Failed(code)) Release();
        return code;
    } catch (...) {
        Release();
        throw;
    }
}

ResultCode MediaPipeline::Build(const Settings& settings, uint32_t debugFlags,
                                const PipelineEvents& events) {
    OpenSource(settings, debugFlags);
    // Decided once, so that the writer and the sound's stream agree whatever becomes of the source.
    const AudioMode audio = AudioModeFor(settings.audio);
    if (const ResultCode code = OpenTarget(settings, audio); Failed(code)) return code;

    // With a range of 2 s to 10 s and a movie of 6 s, the end becomes 6 s and the length 4 s; a
    // start at 6 s or later leaves nothing to play. A still has no length of its own, so its range
    // is taken as configured.
    const Microseconds end =
        SourceIsStill() ? settings.endTime : std::min(settings.endTime, source->GetDuration());
    if (settings.startTime >= end) return ResultCode::EmptyTimeRange;

    BuildScene(debugFlags);
    // Bad metadata costs only the stabilization; the build goes on.
    if (!scene->LoadOrientation(source->GetPath(), settings.stabilization)) {
        std::cout << "[Warning] No stabilization applied due to invalid metadata\n" << std::flush;
    }
    ConnectTarget(end - settings.startTime, events);
    if (audio == AudioMode::Aac) PassAudioThrough();
    // Comes last because a target may start pulling frames at once, so its streams and callbacks
    // must be in place.
    return target->Start();
}

bool MediaPipeline::SourceIsStill() const {
    return IsStill(*source);
}

ResultCode MediaPipeline::DoTeardown() {
    if (target) {
        // The preview's thread draws from the scene until the stop has joined it, so this precedes
        // the release.
        if (const ResultCode code = target->Stop(); Failed(code)) return code;
    }
    Release();
    return ResultCode::Success;
}

void MediaPipeline::SetStabilization(uint32_t stabilization) {
    // A scene exists only while its source does, so one check covers both. The result is dropped:
    // a failed reload is not reported.
    if (scene) scene->LoadOrientation(source->GetPath(), stabilization);
}

void MediaPipeline::OpenSource(const Settings& settings, uint32_t debugFlags) {
    const Pacing pacing =
        settings.mode == EngineMode::Preview ? Pacing::RealTime : Pacing::EveryFrame;
    auto dispatch = std::make_unique<MediaSourceDispatch>(render, pacing);
    RequireSource([&] { return Open(*dispatch, settings.inputPath, settings.features); });
    if ((debugFlags & kDebugDecodeLog) != 0) dispatch->EnableDecodeLog();
    // Becomes a member only after it has opened, so a failed open leaves no half-open source
    // behind.
    source = std::move(dispatch);
}

ProviderPtr MediaPipeline::OpenStream(uint64_t index, StreamType type, bool compressed) {
    ProviderPtr stream;
    // A null stream counts as a failure just as a throw does, so callers need not check what they
    // get.
    RequireSource(
        [&] { return (stream = source->OpenStream(index, type, compressed)) != nullptr; });
    return stream;
}

ResultCode MediaPipeline::OpenTarget(const Settings& settings, AudioMode audio) {
    switch (settings.mode) {
        case EngineMode::Preview: return OpenPreview(settings);
        case EngineMode::Export: return OpenExport(settings, audio);
        default: return ResultCode::TargetUnavailable;
    }
}

ResultCode MediaPipeline::OpenPreview(const Settings& settings) {
    if (settings.targetView == 0) return ResultCode::NoTargetView;
    auto window = std::make_unique<RenderWindow>(render);
    window->Open(settings.targetView);
    target = std::move(window);
    return ResultCode::Success;
}

ResultCode MediaPipeline::OpenExport(const Settings& settings, AudioMode audio) {
    // These settings are checked before the writer is opened, so a start that lacks one never gets
    // as far as the target path.
    if (settings.targetPath.empty()) return ResultCode::NoTargetPath;
    if (settings.width == 0 || settings.height == 0) return ResultCode::NoTargetSize;

    auto writer = std::make_unique<MediaWriterDispatch>(render);
    writer->SetSourcePath(source->GetPath());
    writer->SetWorkingDirectory(settings.workingDirectory);
    writer->SetContainerFormat(settings.container);
    if (!writer->Open(settings.targetPath)) return ResultCode::TargetUnavailable;
    writer->SetBitstreamFormat(settings.codec);
    writer->SetSize(settings.width, settings.height);
    writer->SetAudioMode(audio);
    target = std::move(writer);
    return ResultCode::Success;
}

std::optional<uint64_t> MediaPipeline::FindAudioStream(AudioMode mode) const {
    if (mode != AudioMode::Aac && mode != AudioMode::Pcm) return std::nullopt;
    const MediaSubtype wanted = mode == AudioMode::Aac ? MediaSubtype::Aac : MediaSubtype::Pcm;
    // The first match wins. With plain PCM, spatial PCM and AAC at 0, 1 and 2, a request for PCM
    // gives 1 and one for AAC gives 2.
    for (uint64_t index = 0; index < source->GetStreamCount(StreamType::Audio); ++index) {
        const auto type = source->GetMediaType(StreamType::Audio, index);
        // The remux at the end keeps only spatial PCM.
        if (type->subtype == wanted && (mode == AudioMode::Aac || type->isSpatial)) return index;
    }
    return std::nullopt;
}

AudioMode MediaPipeline::AudioModeFor(AudioMode requested) const {
    // AAC is the answer even when the source has none; PassAudioThrough then finds no stream and
    // connects no sound.
    if (!FindAudioStream(requested)) return AudioMode::Aac;
    // The PCM sound is taken from the source once the last frame is written. Whether it can be
    // is known now, and a movie with the source's AAC is better than none.
    if (requested == AudioMode::Pcm && !Movie::CanReadMetadataInput(ToUtf8(source->GetPath()))) {
        return AudioMode::Aac;
    }
    return requested;
}

void MediaPipeline::PassAudioThrough() {
    const std::optional<uint64_t> index = FindAudioStream(AudioMode::Aac);
    // The preview takes no compressed streams and would throw when asked for one, so it plays
    // without sound.
    if (!index || !target->SupportsCompressedStreams()) return;
    const ProviderPtr stream = OpenStream(*index, StreamType::Audio, true);
    // Kept in the common list as well, so that the release takes it off the target like the
    // video's receiver.
    receivers.push_back(target->CreateInputStream(StreamType::Audio, true));
    receivers.back()->Connect(stream);
    audioGraph = AudioGraph{receivers.back()};
}

void MediaPipeline::BuildScene(uint32_t debugFlags) {
    const StreamType type = SourceIsStill() ? StreamType::Image : StreamType::Video;
    // A source with sound alone is turned away here, before stream 0 is asked for its size.
    RequireSource([&] { return source->GetStreamCount(type) > 0; });
    const FrameSize size = source->GetFrameSize(0, type);
    const InputLayout layout = RecognizeLayout(source->GetStreamCount(StreamType::Image),
                                               source->GetStreamCount(StreamType::Video), size);
    const auto openStream = [&](uint64_t index) { return OpenStream(index, type, false); };

    scene = std::make_shared<Scene>(render);
    if ((debugFlags & kDebugSceneLog) != 0) scene->EnableLog();
    scene->SetFrameRate(source->GetFrameRate());
    scene->SetCamera(std::make_shared<Camera>());
    scene->SetRoot(BuildFinalPass(render, layout, size, openStream));
}

void MediaPipeline::ConnectTarget(Microseconds length, const PipelineEvents& events) {
    // The target's own total is ignored in favour of the configured length. Length and callback
    // are captured by value, since they outlive this call.
    target->onProgress = [length, report = events.onProgress](Microseconds position, Microseconds) {
        report(position, length);
    };
    target->onFinished = events.onFinished;
    target->onFailed = events.onFailed;
    target->frameRate = EncodingRate(*source);
    target->SetSourcePath(source->GetPath());
    target->SetDuration(length);

    receivers.push_back(target->CreateInputStream(StreamType::Video, false));
    receivers.back()->Connect(scene);
}

void MediaPipeline::Release() {
    // Receivers are added only while there is a target, and the list is emptied before the target
    // goes, so this is sound on an empty pipeline too. The target goes before the scene and the
    // scene before the source, each ahead of what it draws on.
    for (const auto& receiver : receivers) target->RemoveInputStream(receiver);
    receivers.clear();
    target = nullptr;
    scene = nullptr;
    audioGraph.reset();
    source = nullptr;
    render->ResetState();
}

}  // namespace ZARN
