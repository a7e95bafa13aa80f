#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "pipeline/image_sample.h"
#include "platform/gpu/device.h"

namespace ZARN {

/// Frames on their way from the device to system memory, oldest first. Their buffers are reused.
class ReadbackQueue {
public:
    size_t Size() const { return frames.size(); }

    /// Starts on the picture that `image` holds now, and returns without waiting for it.
    void Push(Platform::GpuDevice& device, const ImageSample& image);

    Microseconds Time(size_t index) const { return frames[index].time; }
    bool IsReady(size_t index) const { return frames[index].readback->IsReady(); }
    /// Waits for the planes, which are packed. They stay where they are until the frame is popped.
    std::span<const uint8_t> Pixels(size_t index) const { return frames[index].readback->Wait(); }

    void Pop();

private:
    struct Frame {
        std::unique_ptr<Platform::GpuReadback> readback;
        Microseconds time;
    };

    std::deque<Frame> frames;
    std::vector<std::unique_ptr<Platform::GpuReadback>> spare;
};

}  // namespace ZARN
