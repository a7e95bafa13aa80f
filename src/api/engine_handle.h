#pragma once

#include <atomic>
#include <memory>

#include "engine/session.h"
#include "engine/settings.h"
#include "pipeline/render.h"
#include "zarn/zarn.h"

/// What a `zarn_engine*` points to.
struct EngineHandle {
    std::shared_ptr<ZARN::Render> render = std::make_shared<ZARN::Render>();
    ZARN::Settings settings;
    std::unique_ptr<ZARN::Session> session;  ///< Made by the first start, kept until destroy.
    std::atomic_flag destroying;             ///< Makes a destroy from inside a destroy harmless.
};
