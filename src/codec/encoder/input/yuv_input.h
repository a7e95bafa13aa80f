#pragma once

#include <algorithm>

#include "codec/encoder/input/input_picture.h"
#include "codec/pixel/input_rows.h"
#include "codec/pixel/stores.h"

namespace ZARN::Codec {

/// From the YCbCr formats to 4:2:2; null for any other format.
RowConverter FindYuvConverter(CodecPixelFormat input);

/// A pixel of `CodecPixelFormat::Float4`.
struct FloatYuva {
    static constexpr float kWhite = 0.859F;
    static constexpr float kNeutral = 0.502F;

    float a;
    float y;
    float cb;
    float cr;
};

/// Towards zero and into 0 to 2^`bits` - 1. What is not a number becomes 0.
inline int TruncateToBits(float value, int bits) {
    return value > 0 ? static_cast<int>(std::min<float>(value, (1 << bits) - 1)) : 0;
}

inline Yuv422Row AsYuv422(const ChannelRows& rows) {
    return {.y = rows[0], .cb = rows[2], .cr = rows[1]};
}

/// Fills the job's 4:2:2 rows; `pairAt(k)` gives a `YuvPair`.
void StorePairs(const RowJob& job, auto pairAt) {
    const Yuv422Row target = AsYuv422(job.target);
    for (int k = 0, pairs = job.width / 2; k < pairs; ++k) {
        const YuvPair pair = pairAt(k);
        target.y[2 * k] = static_cast<int16_t>(pair.y0);
        target.y[2 * k + 1] = static_cast<int16_t>(pair.y1);
        target.cb[k] = static_cast<int16_t>(pair.cb);
        target.cr[k] = static_cast<int16_t>(pair.cr);
    }
}

}  // namespace ZARN::Codec
