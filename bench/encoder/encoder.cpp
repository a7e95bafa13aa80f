// Encoding a detailed 4096x2048 BGRA picture at quality 3, beside JPEG at 4:2:2 and quality 90.

#include <memory>
#include <stdexcept>
#include <vector>

#include <turbojpeg.h>

#include "harness/benchmark.h"
#include "support/odhd/encoding.h"

namespace ZARN::Bench {
namespace {

using Testing::HostFrame;

struct Measurement {
    double secondsPerFrame = 0;
    size_t bytes = 0;
};

// Encodes the same picture again and again with one compressor and one buffer, both made before
// the timing.
Measurement MeasureJpeg(const HostFrame& frame) {
    const std::unique_ptr<void, decltype(&tjDestroy)> encoder(tjInitCompress(), tjDestroy);
    std::vector<unsigned char> jpeg(tjBufSize(frame.width, frame.height, TJSAMP_422));
    unsigned long size = 0;
    const auto encode = [&] {
        // Set anew for each call, because the library takes the address of this pointer. With
        // TJFLAG_NOREALLOC it must point to a buffer of the worst-case size.
        unsigned char* buffer = jpeg.data();
        if (tjCompress2(encoder.get(), frame.bytes.data(), frame.width, 0, frame.height, TJPF_BGRA,
                        &buffer, &size, TJSAMP_422, 90, TJFLAG_NOREALLOC) != 0) {
            throw std::runtime_error("Cannot encode a JPEG");
        }
    };
    // A braced list is evaluated from left to right, so `size` is read after the runs have filled
    // it.
    return {Seconds(encode, 20), size};
}

Measurement MeasureOdhd(const HostFrame& frame, int workers) {
    // Four frames for each worker, so that all have work for most of a run: 4 frames for one
    // worker, 16 for four.
    const int frames = 4 * workers;
    const Testing::OwnedPool pool = Testing::StartPool(frame, {.workers = workers});
    size_t size = 0;
    const auto encode = [&] {
        // All frames are submitted before the first sample is taken, so that several can be in
        // work at once. The numbers start from 0 again in each run, although the pool stays the
        // same.
        for (int i = 0; i < frames; ++i) {
            Codec::ODHD_SubmitFrame(pool.get(), i, frame.bytes.data(), frame.pitch);
        }
        // Taking as many samples as were submitted leaves none for the next run. The size of the
        // last one is kept.
        for (int i = 0; i < frames; ++i) size = Testing::TakeSample(pool.get()).bytes.size();
    };
    // The time of a run covers all its frames: 16 frames in 0.8 s give 0.05 s per frame.
    return {Seconds(encode) / frames, size};
}

}  // namespace

void Run() {
    const HostFrame frame = Testing::Paint("BGRa", 4096, 2048, Testing::DetailedScene);
    const Measurement jpeg = MeasureJpeg(frame);
    const Measurement one = MeasureOdhd(frame, 1);
    const Measurement four = MeasureOdhd(frame, 4);

    const double pixels = frame.width * frame.height;
    ReportFigure("JPEG encoding", pixels / jpeg.secondsPerFrame / 1e6, "Mpixel/s");
    // Bytes to bits, over the pixels of one picture: 1 MiB for 8,388,608 pixels is 1 bit/pixel.
    ReportFigure("JPEG size", 8.0 * jpeg.bytes / pixels, "bit/pixel");
    ReportFigure("ODHD encoding, one worker", pixels / one.secondsPerFrame / 1e6, "Mpixel/s");
    ReportFigure("ODHD size", 8.0 * one.bytes / pixels, "bit/pixel");
    ReportAtLeast("ODHD encoding, one worker / JPEG", jpeg.secondsPerFrame / one.secondsPerFrame,
                  0.7);
    ReportAtLeast("ODHD encoding, four workers / one", one.secondsPerFrame / four.secondsPerFrame,
                  3);
}

}  // namespace ZARN::Bench
