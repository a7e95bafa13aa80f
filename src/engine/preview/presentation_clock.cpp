/*
 * Keeps a position as a stored offset plus, while running, the steady time passed since then.
 */
#include "engine/preview/presentation_clock.h"

namespace ZARN {

void PresentationClock::Start() {
    const std::lock_guard lock(mutex);
    // After a pause at 5 s the offset stands and time goes on from there; a start while running
    // goes back to 0.
    if (runningSince) offset = {};
    runningSince = Clock::now();
}

void PresentationClock::Pause() {
    const std::lock_guard lock(mutex);
    // Must precede the reset, which would lose the time run so far.
    offset = Elapsed();
    runningSince.reset();
}

void PresentationClock::Stop() {
    const std::lock_guard lock(mutex);
    offset = {};
    runningSince.reset();
}

void PresentationClock::Seek(Microseconds position) {
    const std::lock_guard lock(mutex);
    offset = position;
    runningSince = Clock::now();
}

Microseconds PresentationClock::GetTime() const {
    const std::lock_guard lock(mutex);
    return Elapsed();
}

Microseconds PresentationClock::Elapsed() const {
    if (!runningSince) return offset;
    return offset + std::chrono::duration_cast<Microseconds>(Clock::now() - *runningSince);
}

}  // namespace ZARN
