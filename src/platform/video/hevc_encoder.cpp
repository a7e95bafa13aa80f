#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <malloc.h>
#include <x265.h>

#include "platform/video/encoder_backends.h"
#include "platform/video/parameter_sets.h"

namespace ZARN::Platform {
namespace {

/// Shared with the thread that opens the encoder, which may outlive it.
using Parameters = std::shared_ptr<x265_param>;

Parameters MakeParameters(const EncoderSettings& settings) {
    constexpr int kBt709 = 1;
    Parameters p(x265_param_alloc(), x265_param_free);
    if (!p || x265_param_default_preset(p.get(), "superfast", nullptr) != 0) {
        throw EncoderError("the HEVC encoder has no parameters");
    }
    p->logLevel = X265_LOG_NONE;
    p->internalCsp = X265_CSP_I420;
    p->sourceWidth = static_cast<int>(settings.width);
    p->sourceHeight = static_cast<int>(settings.height);
    p->fpsNum = settings.rateNumerator;
    p->fpsDenom = settings.rateDenominator;
    p->levelIdc = static_cast<int>(settings.profile.level / 3);
    p->bframes = settings.bFrames;
    p->keyframeMax = settings.keyInterval;
    p->bOpenGOP = 0;
    p->rc.rateControlMode = X265_RC_ABR;
    p->rc.bitrate = std::max(1, static_cast<int>(settings.bitRate / 1000));
    p->vui.aspectRatioIdc = 1;
    p->vui.bEnableVideoSignalTypePresentFlag = p->vui.bEnableColorDescriptionPresentFlag = 1;
    p->vui.colorPrimaries = p->vui.transferCharacteristics = p->vui.matrixCoeffs = kBt709;
    p->vui.bEnableVideoFullRangeFlag = 0;
    p->bAnnexB = 0;
    p->bRepeatHeaders = 0;
    p->bEmitInfoSEI = 0;
    // The library frees a frame filter's SAO buffers only if the last slice it filtered used SAO,
    // so every slice does. The limited search keeps that as fast as the preset's choice of slices.
    p->bEnableSAO = 1;
    p->selectiveSAO = 4;
    p->bLimitSAO = 1;
    if (x265_param_apply_profile(p.get(), "main") != 0) throw EncoderError("HEVC Main is refused");
    return p;
}

/// The library keeps tables that all its encoders share: an open fills them, and `x265_cleanup`
/// frees them, which it may only do while no encoder is open or opening. Opens are kept apart until
/// one has filled them, and then find them filled until they are freed; so an open waits on
/// another only while neither has yet filled the tables, and a close never waits on an open.
class SharedTables {
public:
    /// Returns once the caller may open an encoder, which uses the tables from then on; true when
    /// its open is the one to fill them.
    bool BeginOpen() {
        std::unique_lock lock(mutex);
        filled.wait(lock, [this] { return isFilled || !beingFilled; });
        ++users;
        beingFilled = !isFilled;  // Then no other open is under way.
        return beingFilled;
    }

    /// After `BeginOpen`, with what it returned, and the encoder opened, if any.
    void EndOpen(bool fills, x265_encoder* opened) {
        {
            const std::lock_guard lock(mutex);
            isFilled = isFilled || opened;
            EndFill(fills);
        }
        if (!opened) Release();
    }

    /// After `BeginOpen`, for an open that never ends: the tables stay, for the encoder that waits.
    void GiveUpOpen(bool fills) {
        const std::lock_guard lock(mutex);
        EndFill(fills);
    }

    void Close(x265_encoder* encoder) {
        x265_encoder_close(encoder);
        Release();
    }

private:
    /// With `mutex` held.
    void EndFill(bool fills) {
        if (!fills) return;
        beingFilled = false;
        filled.notify_all();
    }

    void Release() {
        const std::lock_guard lock(mutex);
        if (--users > 0) return;
        x265_cleanup();
        isFilled = false;
        // Its threads free into heaps of their own, which would otherwise keep the memory.
        malloc_trim(0);
    }

    std::mutex mutex;
    std::condition_variable filled;
    // Guarded by `mutex`.
    int users = 0;  ///< Encoders open or opening, given up or not.
    bool isFilled = false;
    bool beingFilled = false;
};

SharedTables& Tables() {
    static SharedTables tables;
    return tables;
}

/// `threads` are those that the library starts for the encoder, all of them. When the library
/// cannot start one it goes on without, and may then wait for it for ever: such an encoder is
/// given up for lost, and never closed.
x265_encoder* Open(const Parameters& parameters, std::vector<ThreadId>& threads) {
    SharedTables& tables = Tables();
    const bool fills = tables.BeginOpen();
    const auto opened = std::make_shared<x265_encoder*>(nullptr);
    std::optional<std::vector<ThreadId>> started;
    try {
        started = RunWatched(
            "zarn hevc", [opened, parameters] { *opened = x265_encoder_open(parameters.get()); });
    } catch (...) {  // No thread to open it on, or none to list its threads with.
        tables.EndOpen(fills, *opened);
        if (*opened) tables.Close(*opened);
        throw;
    }
    if (!started) {
        tables.GiveUpOpen(fills);
        throw EncoderError("the HEVC encoder's threads do not start");
    }
    tables.EndOpen(fills, *opened);
    threads = *started;
    return *opened;
}

void CloseEncoder(x265_encoder* encoder) {
    Tables().Close(encoder);
}

/// `units` are the VPS, the SPS and the PPS.
std::vector<uint8_t> MakeConfiguration(std::span<const x265_nal, 3> units) {
    constexpr size_t kBeforePayload = 4 + 2;  // The length and the NAL header.
    const std::vector<uint8_t> sps =
        Unescape(std::span(units[1].payload, units[1].sizeBytes).subspan(kBeforePayload));
    const int temporalLayers = (sps[0] >> 1 & 7) + 1;
    const int nested = sps[0] & 1;

    // The version; room for profile, tier and level; no segmentation or parallelism promised;
    // 4:2:0 of 8 bits; no frame rate.
    std::vector<uint8_t> record = {1, 0, 0,    0, 0,    0,    0,    0,    0, 0, 0,
                                   0, 0, 0xF0, 0, 0xFC, 0xFD, 0xF8, 0xF8, 0, 0};
    std::copy_n(&sps[1], 12, &record[1]);
    record.push_back(
        static_cast<uint8_t>(temporalLayers << 3 | nested << 2 | 3));  // 4-byte lengths
    record.push_back(static_cast<uint8_t>(units.size()));
    for (const x265_nal& unit : units) {
        record.insert(record.end(), {static_cast<uint8_t>(0x80 | unit.type), 0, 1});
        AppendParameterSet(record, {unit.payload, unit.sizeBytes});
    }
    return record;
}

class HevcEncoder final : public StepwiseEncoder {
public:
    explicit HevcEncoder(const EncoderSettings& settings)
        : StepwiseEncoder(settings),
          parameters(MakeParameters(settings)),
          handle(Open(parameters, threads), CloseEncoder),
          chroma(lumaSize / 2) {
        x265_nal* units = nullptr;
        uint32_t count = 0;
        if (!handle || x265_encoder_headers(handle.get(), &units, &count) < 0 || count < 3) {
            throw EncoderError("the HEVC encoder cannot be opened");
        }
        configuration = MakeConfiguration(std::span<const x265_nal, 3>(units, 3));
    }

    std::vector<ThreadId> LibraryThreads() const override { return threads; }

private:
    std::optional<EncodedPicture> Encode(const uint8_t* nv12, int64_t time) override {
        const size_t planeSize = lumaSize / 4;
        const uint8_t* pairs = nv12 + lumaSize;
        uint8_t* cb = chroma.data();
        uint8_t* cr = cb + planeSize;
        for (size_t i = 0; i < planeSize; ++i) {
            cb[i] = pairs[2 * i];
            cr[i] = pairs[2 * i + 1];
        }

        x265_picture input;
        x265_picture_init(parameters.get(), &input);
        input.pts = time;
        input.planes[0] = const_cast<uint8_t*>(nv12);  // Only read.
        input.planes[1] = cb;
        input.planes[2] = cr;
        input.stride[0] = parameters->sourceWidth;
        input.stride[1] = input.stride[2] = parameters->sourceWidth / 2;
        return Step(&input);
    }

    std::optional<EncodedPicture> Drain() override { return Step(nullptr); }

    std::optional<EncodedPicture> Step(x265_picture* input) {
        x265_nal* units = nullptr;
        uint32_t count = 0;
        x265_picture output;
        x265_picture_init(parameters.get(), &output);
        const int pictures = x265_encoder_encode(handle.get(), &units, &count, input, &output);
        if (pictures < 0) throw EncoderError("the HEVC encoder failed");
        if (pictures == 0) return std::nullopt;

        EncodedPicture picture{{}, output.pts, output.sliceType == X265_TYPE_IDR};
        for (const x265_nal& unit : std::span(units, count)) {
            picture.data.insert(picture.data.end(), unit.payload, unit.payload + unit.sizeBytes);
        }
        return picture;
    }

    Parameters parameters;
    std::vector<ThreadId> threads;
    std::unique_ptr<x265_encoder, decltype(&CloseEncoder)> handle;
    std::vector<uint8_t> chroma;  ///< The library takes Cb and Cr as two planes.
};

}  // namespace

std::unique_ptr<VideoEncoder> CreateHevcEncoder(const EncoderSettings& settings) {
    return std::make_unique<HevcEncoder>(settings);
}

}  // namespace ZARN::Platform
