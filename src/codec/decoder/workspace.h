#pragma once

#include <array>
#include <optional>
#include <vector>

#include "codec/colour/geometry/geometry_stage.h"
#include "codec/colour/grading/color_tables.h"
#include "codec/colour/metadata/color_database.h"
#include "codec/decoder/sample_plan.h"
#include "codec/decoder/transform/pyramid.h"
#include "codec/decoder/transform/workers.h"

namespace ZARN::Codec {

/// What a decoder keeps between samples, apart from its settings.
struct DecoderWorkspace {
    DecoderWorkspace(BufferAllocator* allocator, int width) : workers(allocator, width) {
        for (ColorTables& own : tables) own.allocator = allocator;
        geometry.allocator = allocator;
        secondChannelColors.allocator = allocator;
    }

    /// The picture that the pyramids hold, for the sample that asks for a group's second frame.
    struct HeldPicture {
        SampleHeader header;
        int sampleChannels;
        int groupFrameCount;
        SamplePlan plan;
    };

    DecoderWorkers workers;

    // By decoded view.
    std::array<Pyramid, 2> pyramids;
    std::array<ColorTables, 2> tables;
    DecoderColors secondChannelColors;
    std::optional<HeldPicture> held;

    AlignedBuffer outputFrame;        ///< The eyes, for the image stage.
    AlignedBuffer reconstructBuffer;  ///< The mosaic that is being demosaiced.
    GeometryStage geometry;
    std::vector<uint16_t> curveTable;
    uint32_t curveTableWord = 0;
};

}  // namespace ZARN::Codec
