#pragma once

#include <memory>

#include "engine/pipeline.h"

namespace ZARN {

/// The pipeline from a recording to a window or a movie file.
class MediaPipeline final : public Pipeline {
public:
    /// No reader exists yet, so no source can be opened.
    ResultCode BuildPipeline(const Settings&, uint32_t, const PipelineEvents&) override {
        return ResultCode::SourceUnavailable;
    }
    ResultCode DoTeardown() override { return ResultCode::Success; }
    void SetStabilization(uint32_t) override {}
    BaseMediaTarget* GetTarget() override { return nullptr; }
};

}  // namespace ZARN
