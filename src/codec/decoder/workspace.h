#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "codec/colour/geometry/geometry_stage.h"
#include "codec/colour/grading/color_tables.h"
#include "codec/colour/metadata/color_database.h"
#include "codec/decoder/sample_plan.h"
#include "codec/decoder/transform/pyramid.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// What a decoder keeps between samples, apart from its settings.
struct DecoderWorkspace {
    /// The picture that the pyramids hold, for the sample that asks for a group's second frame.
    struct HeldPicture {
        SampleHeader header;
        int sampleViews;
        SamplePlan plan;
    };

    BufferAllocator* allocator = nullptr;

    std::unique_ptr<WorkerPool> pool;
    int poolThreads = 0;
    uint32_t poolAffinity = 0;

    // By decoded view.
    std::array<Pyramid, 2> pyramids;
    std::array<ColorTables, 2> tables;
    DecoderColors secondViewColors;
    std::optional<HeldPicture> held;

    AlignedBuffer outputFrame;  ///< The eyes, for the image stage.
    AlignedBuffer mosaic;
    GeometryStage geometry;
    std::vector<uint16_t> curveTable;
    uint32_t curveTableWord = 0;
};

}  // namespace ZARN::Codec
