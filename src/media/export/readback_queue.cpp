/*
 * Moves each readback buffer between a spare list and the queue, so that a new one is made only
 * when none is spare.
 */
#include "media/export/readback_queue.h"

#include <utility>

namespace ZARN {

void ReadbackQueue::Push(Platform::GpuDevice& device, const ImageSample& image) {
    if (spare.empty()) spare.push_back(std::make_unique<Platform::GpuReadback>(device));
    spare.back()->Start(image.GetResource());
    frames.push_back({std::move(spare.back()), image.time});
    spare.pop_back();
}

void ReadbackQueue::Pop() {
    spare.push_back(std::move(frames.front().readback));
    frames.pop_front();
}

}  // namespace ZARN
