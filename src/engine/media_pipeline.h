#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/pipeline.h"
#include "media/source/source_dispatch.h"
#include "pipeline/render.h"
#include "scene/scene.h"

namespace ZARN {

/// The sound's counterpart of the scene. Sound is only ever copied, so it is one connection.
struct AudioGraph {
    std::shared_ptr<AssetReceiver> stream;
};

/// The pipeline from a recording to a window or a movie file.
class MediaPipeline final : public Pipeline {
public:
    explicit MediaPipeline(std::shared_ptr<Render> render) : render(std::move(render)) {}
    ~MediaPipeline() override { Release(); }

    /// The rate at which an export of the source is encoded: the movie's own, and the default for
    /// a still, or for a source that cannot be opened and so fails any start. Of the source, only
    /// what tells these apart is read: a still's first bytes, a movie's header.
    static FrameRate ExportFrameRate(const std::shared_ptr<Render>& render,
                                     const std::u16string& path, uint32_t features);

    ResultCode BuildPipeline(const Settings& settings, uint32_t debugFlags,
                             const PipelineEvents& events) override;
    ResultCode DoTeardown() override;
    void SetStabilization(uint32_t stabilization) override;
    BaseMediaTarget* GetTarget() override { return target.get(); }

private:
    ResultCode Build(const Settings& settings, uint32_t debugFlags, const PipelineEvents& events);
    void OpenSource(const Settings& settings, uint32_t debugFlags);
    std::shared_ptr<AssetProvider> OpenStream(uint64_t index, StreamType type, bool compressed);
    ResultCode OpenTarget(const Settings& settings, AudioMode audio);
    ResultCode OpenPreview(const Settings& settings);
    ResultCode OpenExport(const Settings& settings, AudioMode audio);
    void BuildScene(uint32_t debugFlags);
    void ConnectTarget(Microseconds length, const PipelineEvents& events);
    void PassAudioThrough();
    void Release();

    std::optional<uint64_t> FindAudioStream(AudioMode mode) const;
    /// AAC, if the source lacks the sound that was asked for, or the remux that carries PCM over
    /// cannot read it. It reads the source, so a start asks once.
    AudioMode AudioModeFor(AudioMode requested) const;
    bool SourceIsStill() const;

    std::shared_ptr<Render> render;
    std::unique_ptr<MediaSourceDispatch> source;
    std::shared_ptr<Scene> scene;
    std::optional<AudioGraph> audioGraph;
    std::unique_ptr<BaseMediaTarget> target;
    std::vector<std::shared_ptr<AssetReceiver>> receivers;
};

}  // namespace ZARN
