#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "movie/mux/demuxer.h"
#include "support/event_log.h"
#include "zarn/zarn.h"

namespace ZARN::Testing {

/// A host that exports "in.mp4" to "out.mp4" at 256x128, through the C interface alone. C callbacks
/// carry no context, so hosts that live at the same time need different slots.
template <int kSlot = 0>
class Exporter {
public:
    explicit Exporter(uint32_t codec = ZARN_CODEC_H264) {
        current = this;
        zarn_engine_set_config_mode(engine, ZARN_MODE_EXPORT);
        zarn_engine_set_config_input_filepath(engine, u"in.mp4");
        zarn_engine_set_config_target_filepath(engine, u"out.mp4");
        zarn_engine_set_config_target_codec(engine, codec);
        zarn_engine_set_config_target_resolution(engine, 256, 128);
        zarn_engine_set_config_timerange(engine, 0, UINT32_MAX);
        zarn_engine_set_config_media_started_callback(engine,
                                                      [] { current->steps.Add("started"); });
        zarn_engine_set_config_media_progressed_callback(
            engine, [](int64_t, int64_t) { current->steps.Add("progress"); });
        zarn_engine_set_config_media_finished_callback(engine, [] { current->End("finished"); });
        zarn_engine_set_config_error_occurred_callback(
            engine, [](zarn_result code) { current->End("error " + std::to_string(code)); });
    }
    ~Exporter() { zarn_engine_destroy(engine); }

    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    /// Destroys the engine, and returns every finished and error callback, in order.
    std::vector<std::string> Stop() {
        zarn_engine_destroy(engine);
        engine = nullptr;
        return outcomes.Events();
    }

    /// Every finished and error callback so far, in order.
    std::vector<std::string> Outcomes() const { return outcomes.Events(); }

    /// Starts, waits for the end or a failure, and stops.
    std::vector<std::string> Run() {
        zarn_engine_start(engine);
        if (!steps.WaitFor("end")) End("no end");
        return Stop();
    }

    zarn_engine* engine = zarn_engine_create();
    EventLog steps;  ///< "started", "progress" and "end".

private:
    void End(const std::string& outcome) {
        outcomes.Add(outcome);
        steps.Add("end");
    }

    static inline Exporter* current = nullptr;
    EventLog outcomes;
};

inline const std::vector<std::string> kFinished = {"finished"};

/// The bytes of all the spatial sound in a movie.
inline uint64_t BytesOfSpatialSound(const std::filesystem::path& path) {
    uint64_t bytes = 0;
    const Movie::Demuxer movie(path);
    for (const Movie::DemuxedTrack& track : movie.Tracks()) {
        if (!track.isSpatial) continue;
        for (const Movie::DemuxedSample& sample : track.samples) bytes += sample.size;
    }
    return bytes;
}

}  // namespace ZARN::Testing
