// Colour metadata and look files, applied to a small frame through the whole colour stage.
//
// An input is a `Setup`, followed by a block of tuples, a look file or Bayer planes.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/colour/demosaic/demosaic.h"
#include "codec/colour/framing/composition.h"
#include "codec/colour/framing/stereo.h"
#include "codec/colour/geometry/geometry_stage.h"
#include "codec/colour/grading/color_tables.h"
#include "codec/colour/metadata/color_database.h"
#include "codec/colour/scopes/scopes.h"
#include "codec/format/section_writers.h"
#include "harness/fuzzer.h"
#include "support/tuples.h"

namespace ZARN::Fuzz {
namespace {

using namespace Codec;
using namespace Testing;

enum Options : uint8_t {
    kAlpha = 1,
    kTwoEyes = 2,
    kSwapped = 4,
    kInterlaced = 8,
    kFromOwner = 16,  ///< The block is also given as the owner's.
    kIsLook = 32,
    kIsBayer = 64,
    kFullScale = 128,  ///< The eyes have 16 bits.
};

struct Setup {
    uint8_t options = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t resolution = 1;
    uint8_t format = static_cast<uint8_t>(CodecPixelFormat::Bgra8);

    bool Has(Options option) const { return (options & option) != 0; }
    int Width() const { return 1 + width % 32; }
    int Height() const { return 1 + height % 16; }
    int Channels() const { return Has(kAlpha) ? 4 : 3; }
    int EyeCount() const { return Has(kTwoEyes) ? 2 : 1; }
};

constexpr uint32_t kLookCrc = 1;
constexpr const char* kLookFile = "00000001.odlook";

/// A mosaic's row holds a 16-bit level for each of its pixels, as the decoder asks of its output.
size_t FrameRowBytes(CodecPixelFormat format, int width) {
    return IsBayerFormat(format) ? sizeof(uint16_t) * width : RowBytes(format, width);
}

size_t FrameBytes(CodecPixelFormat format, int width, int height) {
    const size_t furtherPlanes = HasSeveralPlanes(format) ? width * height / 2 : 0;
    return FrameRowBytes(format, width) * height + furtherPlanes;
}

/// A frame in memory of exactly its size.
struct Frame {
    std::vector<uint8_t> bytes;
    FrameView view;

    Frame(int width, int height, CodecPixelFormat format)
        : bytes(FrameBytes(format, width, height)),
          view{bytes.data(), static_cast<ptrdiff_t>(FrameRowBytes(format, width)), width, height,
               format} {}
};

void FillWithGradedNoise(const FrameView& eye, int channels, const ColorTables& tables) {
    std::vector<uint16_t> row(static_cast<size_t>(eye.width) * channels);
    uint32_t noise = 1;
    for (int y = 0; y < eye.height; ++y) {
        for (uint16_t& sample : row) sample = (noise = noise * 69069 + 1) >> 16;
        const SourceRows planar{.samples = row.data(),
                                .width = eye.width,
                                .precision = y % 2 ? 13 : 16,
                                .layout = RowLayoutFlags::PlanarRows};
        (channels == 4 ? ProcessColorRowAlpha : ProcessColorRow)(tables, planar,
                                                                 eye.Row<uint16_t>(y), y % 3 == 0);
    }
}

void Deliver(const Setup& setup, const Composition& composition, const DecoderColors& colors,
             WorkerPool& pool) {
    static const auto scopes = std::make_unique<ScopeBuffer>();
    const CodecPixelFormat format{setup.format};
    const int height = composition.OutputHeight();
    const bool writable = !HasSeveralPlanes(format) || (setup.Width() % 2 == 0 && height % 2 == 0);
    Frame packed(setup.Width(), height, format);
    const PackContext context{.colorSpaceFlags = colors.parameters.colorSpaceFlags,
                              .clsl = colors.clsl,
                              .outputFrameBase = packed.view.data,
                              .decodedHeight = height,
                              .mixValues = colors.mixValues,
                              .decodedResolution = setup.resolution};
    std::vector<int> writes(height);
    ComposeOutputFrame(composition, colors.parameters, pool, [&](const SourceRows& source) {
        ++writes.at(source.firstRow);
        if (source.width != setup.Width()) std::abort();
        const auto pack = setup.Has(kAlpha) ? PackRowsRgbaToOutputFormat : PackRowsToOutputFormat;
        uint8_t* row = packed.view.Row(source.firstRow);
        if (writable && pack(context, source, {row, 0}, format)) {
            CollectScopeData(*scopes, row, setup.Width(), format);
        }
    });
    if (std::ranges::count(writes, 1) != std::ssize(writes)) std::abort();
}

void Render(const Setup& setup, DecoderColors& colors) {
    static WorkerPool pool(1);
    ColorParameters& parameters = colors.parameters;
    const AspectRatio aspect{setup.Width(), setup.Height()};
    UpdateFrameZoom(parameters, aspect);
    ColorTables tables;
    UpdateColorTables(tables, parameters, setup.Has(kSwapped), CodecPixelFormat::Bgra8,
                      {.lutPath = "."}, pool);

    using enum CodecPixelFormat;
    const CodecPixelFormat format = setup.Has(kFullScale) ? (setup.Has(kAlpha) ? Rgba16 : Rgb16)
                                                          : (setup.Has(kAlpha) ? Rgba13 : Rgb13);
    Frame first(setup.Width(), setup.Height(), format);
    Frame second(setup.Width(), setup.Height(), format);
    const ChannelMixMode mixMode{setup.Has(kTwoEyes) ? parameters.channelWord >> 8 & 0xFF : 0};
    const Composition composition{.eyes = {first.view, second.view},
                                  .eyeCount = setup.EyeCount(),
                                  .selectedEye = setup.Has(kSwapped),
                                  .twoViewSample = setup.Has(kTwoEyes),
                                  .outputWidth = setup.Width(),
                                  .mixMode = mixMode,
                                  .swapped = setup.Has(kSwapped),
                                  .crosstalk = {colors.crosstalkLeft, colors.crosstalkRight},
                                  .resolution = DecodedResolution{setup.resolution % 11U},
                                  .interlaced = setup.Has(kInterlaced),
                                  .aspect = static_cast<float>(aspect.x) / aspect.y};
    FillWithGradedNoise(first.view, setup.Channels(), tables);
    AssembleStereoOutput(composition.eyes, setup.EyeCount(), colors.pf3d, setup.Has(kSwapped));

    GeometryStage geometry;
    const Frame packed(setup.Width(), setup.Height(), CodecPixelFormat{setup.format});
    for (const FrameView& frame : {first.view, packed.view}) {
        ApplyDecoderGeometry(geometry, parameters, frame, pool);
        ApplyFrameMask(parameters, frame);
    }
    Deliver(setup, composition, colors, pool);
}

/// `bytes`, over and over, are the planes.
void Demosaic(const Setup& setup, const Bytes& bytes) {
    const int cells = setup.Width();
    std::vector<uint16_t> sites(size_t{4} * cells * setup.Height());
    const BayerMosaic mosaic{sites, 2 * cells, 2 * setup.Height(),
                             static_cast<MosaicPhase>(setup.format % 5)};
    std::array<std::vector<uint16_t>, 4> planes;
    size_t next = 0;
    for (int row = 0; row < setup.Height(); ++row) {
        for (std::vector<uint16_t>& plane : planes) {
            plane.resize(cells);
            for (uint16_t& level : plane) {
                std::memcpy(&level, &bytes[next], sizeof level);
                next = (next + sizeof level) % bytes.size();
            }
        }
        RebuildBayerRow({planes[0], planes[1], planes[2], planes[3]}, mosaic, row);
    }
    for (int row = 0; row < setup.Height(); ++row) ClampBayerRowOutliers(mosaic, row);

    const auto filter = static_cast<DemosaicFilter>(setup.resolution % 5 - 1);
    std::vector<uint16_t> full(size_t{6} * cells);
    std::vector<uint16_t> half(size_t{3} * cells);
    for (int y = 0; y < mosaic.height; ++y) {
        DemosaicRowAdaptive(mosaic, y, full, setup.Has(kSwapped), filter);
        DemosaicRowBilinear(mosaic, y, half, filter);
    }
}

Bytes SampleWith(const Bytes& block) {
    Bytes sample(block.size() + 16);
    BitstreamWriter writer(sample);
    BitstreamWriteTagValue(writer, BitstreamTag::TypeOfSample, SampleType::IntraFrame);
    WriteMetadataChunk(writer, block);
    return sample;
}

Bytes Input(const Setup& setup, const Tuples& content) {
    Bytes input(sizeof setup);
    std::memcpy(input.data(), &setup, sizeof setup);
    input.insert(input.end(), content.bytes.begin(), content.bytes.end());
    return input;
}

Tuples EveryStage() {
    return Tuples().Word("PRCS", 0x1FFF);
}

Tuples Stereo(uint32_t mix) {
    const Tuples eye = Tuples().Float("HOFF", 0.1F).Float("ROFF", 0.1F).Float("DZOM", 1.5F);
    return EveryStage()
        .Word("CMIX", mix)
        .Word("PF3D", mix % 3)
        .Word("CMVL", 0x800004)
        .Word("GHTL", 4000)
        .Word("CHFP", 6)
        .Word("ATZM", 1)
        .Float("KYST", 0.1F)
        .Float("BLSH", 0.5F)
        .Float("MSKL", -0.1F)
        .Block("COL1", eye);
}

Tuples Lens(uint32_t preset) {
    return Tuples()
        .Word("LSTL", preset)
        .Float("OFFY", 0.2F)
        .Float("OFFR", 0.1F)
        .Float("OFFF", 30)
        .Floats("LSRC", {80, 60, 0, 0, 0, 0.1F})
        .Floats("LDST", {70, 3, 0, 0, 0, 0})
        .Floats("MASK", {0.1F, 0.1F, 0.9F, 0, 0, 0, 0, 0.9F});
}

}  // namespace

std::vector<Bytes> Seeds() {
    const Tuples curves = EveryStage()
                              .Word("ECRV", kGamma22Curve)
                              .Word("DCRV", kLog90Curve)
                              .Floats("COLM", {1, 0.1F, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.1F})
                              .Float("EXPS", 2)
                              .Floats("GAMT", {1, 2, 2})
                              .Float("CTRS", 2)
                              .Float("ASCS", 2)
                              .Float("SPLT", 0.5F);
    const Tuples cube = EveryStage()
                            .Word("CCRV", 1)
                            .Floats("WBAL", {2, 1, 1, 3})
                            .Float("HPNT", 0.7F)
                            .Floats("RGBG", {1, 2, 3})
                            .Word("LCRC", kBuiltInLook)
                            .Word("MIXA", 0xFF000000);
    const Tuples framing = EveryStage()
                               .Float("OFFX", 0.1F)
                               .Float("OFFD", 1.2F)
                               .Float("OFFC", 0.3F)
                               .Float("OFFW", 0.5F)
                               .Float("OFFH", 1.1F)
                               .Float("VGNS", 0.4F)
                               .Float("VGNE", 0.9F)
                               .Float("BLSH", -0.8F)
                               .Floats("MASK", {0.1F, 0.1F, 0.9F, 0, 0, 0, 0, 0.9F});
    const Tuples keyed = EveryStage()
                             .Word("UFRM", 5)
                             .Text("TIMC", "00:00:01:00")
                             .Keyframe(1, 0, Tuples().Float("ZOOM", 1))
                             .Keyframe(1, 9, Tuples().Float("ZOOM", 2))
                             .Text("LKEX", "grade.look")
                             .Block("DSPm", Tuples().Text("DFFM", "Tool:Grid"));

    std::vector<Bytes> seeds = {Input({0, 15, 7}, curves),
                                Input({kAlpha, 15, 7}, cube),
                                Input({kInterlaced, 20, 12}, framing),
                                Input({kFromOwner, 9, 9}, keyed),
                                Input({kIsBayer | kSwapped, 9, 7}, curves),
                                Input({kFullScale, 15, 7, 1, 17}, framing),
                                Input({0, 15, 7, 1, 67}, Lens(1)),
                                Input({kIsLook, 7, 3}, {RedBlueSwapLook(false)})};
    for (const uint32_t mix : {1, 2, 3, 5, 7, 8, 17, 22}) {
        seeds.push_back(Input({kTwoEyes, 16, 10, 2}, Stereo(mix)));
    }
    for (const uint32_t preset : {0, 1, 2, 3, 4}) {
        const uint8_t height = preset % 2 != 0 ? 15 : 2;
        seeds.push_back(Input({0, 31, height, 1, 2}, Lens(preset)));
    }
    return seeds;
}

void Run(std::span<const uint8_t> input) {
    Setup setup;
    if (input.size() < sizeof setup) return;
    std::memcpy(&setup, input.data(), sizeof setup);
    Bytes block(input.begin() + sizeof setup, input.end());
    block.resize(std::min(block.size(), kMetadataBlockLimit) / 4 * 4);
    if (setup.Has(kIsBayer) && !block.empty()) return Demosaic(setup, block);
    std::filesystem::remove(kLookFile);
    if (setup.Has(kIsLook)) {
        WriteFile(kLookFile, block);
        block = EveryStage().Word("LCRC", kLookCrc).bytes;
    }

    DecoderColors colors;
    ColorSpaceFlags colorSpace{};
    const Bytes sample = SampleWith(block);
    UpdateColorDatabase(colors, sample, colorSpace);
    if (colors.parameters.lutExportRequest) std::abort();

    if (setup.Has(kFromOwner)) colors.overrideBlock = block;
    UpdateColorDatabase(colors, sample, colorSpace);
    // The owner may name any file, so that wish must not be granted here.
    colors.parameters.lutExportRequest = false;
    DecoderColors secondView;
    UpdateColorDatabaseFromParent(secondView, colors, sample, colorSpace);
    Render(setup, colors);
}

}  // namespace ZARN::Fuzz
