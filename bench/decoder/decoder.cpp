// Decoding a detailed 4096x2048 picture of quality 3 to BGRA, beside JPEG at 4:2:2 and quality 90.

#include <memory>
#include <stdexcept>
#include <vector>

#include <turbojpeg.h>

#include "harness/benchmark.h"
#include "support/decoding/decoding.h"
#include "support/odhd/encoding.h"

namespace ZARN::Bench {
namespace {

using Testing::HostFrame;
using JpegCodec = std::unique_ptr<void, decltype(&tjDestroy)>;

constexpr int kRuns = 20;

// Compresses the frame once outside the timing, then times only the decompression, with one
// decoder and one output buffer shared by the runs.
double JpegSeconds(const HostFrame& frame) {
    // The worst-case size for these dimensions, which TJFLAG_NOREALLOC requires: the library then
    // writes into this vector and never replaces it.
    std::vector<unsigned char> jpeg(tjBufSize(frame.width, frame.height, TJSAMP_422));
    unsigned char* buffer = jpeg.data();
    unsigned long size = 0;
    // The temporary compressor lives until the whole condition has been evaluated. A pitch of 0
    // means rows without padding.
    if (tjCompress2(JpegCodec(tjInitCompress(), tjDestroy).get(), frame.bytes.data(), frame.width,
                    0, frame.height, TJPF_BGRA, &buffer, &size, TJSAMP_422, 90,
                    TJFLAG_NOREALLOC) != 0) {
        throw std::runtime_error("Cannot encode a JPEG");
    }
    const JpegCodec decoder(tjInitDecompress(), tjDestroy);
    std::vector<unsigned char> pixels(frame.bytes.size());
    return Seconds(
        [&] {
            if (tjDecompress2(decoder.get(), buffer, size, pixels.data(), frame.width, 0,
                              frame.height, TJPF_BGRA, 0) != 0) {
                throw std::runtime_error("Cannot decode a JPEG");
            }
        },
        kRuns);
}

// The decoder and its picture are built before the clock starts and serve all runs, so allocating
// them does not count.
double OdhdSeconds(const HostFrame& frame, const Testing::EncodedBytes& sample, int threads) {
    Testing::TestDecoder decoder(frame.width, frame.height, Codec::CodecPixelFormat::Bgra8TopDown);
    decoder.state.threadLimit = threads;
    return Seconds(
        [&] {
            if (!DecodeSample(decoder.state, sample, decoder.frame, decoder.pitch)) {
                throw std::runtime_error("Cannot decode the sample");
            }
        },
        kRuns);
}

}  // namespace

void Run() {
    const HostFrame frame = Testing::Paint("BGRa", 4096, 2048, Testing::DetailedScene);
    const Testing::EncodedBytes sample = Testing::EncodePicture(frame);
    const double jpeg = JpegSeconds(frame);
    const double one = OdhdSeconds(frame, sample, 1);
    const double eight = OdhdSeconds(frame, sample, 8);

    // The product is taken in int, where 8,388,608 still fits, and gives about 8.39 megapixels.
    const double megapixels = frame.width * frame.height / 1e6;
    ReportFigure("JPEG decoding", megapixels / jpeg, "Mpixel/s");
    ReportFigure("ODHD decoding, one thread", megapixels / one, "Mpixel/s");
    // These are times, so the quotient is inverted to compare speeds: 0.7 lets ODHD take up to 1 /
    // 0.7, or 1.43 times as long as JPEG.
    ReportAtLeast("ODHD decoding, one thread / JPEG", jpeg / one, 0.7);
    ReportAtLeast("ODHD decoding, eight threads / one", one / eight, 2.5);
}

}  // namespace ZARN::Bench
