/*
 * Reads the timecode at which a recording starts and works out the one that belongs to a later
 * frame. A timecode is turned into a count of frames, moved on, and split again into hours,
 * minutes, seconds and frames. Where frames are dropped, the count is first changed into the label
 * that the frame carries, because labels then run ahead of the frames. The frame number is
 * computed again from the split fields at the end, so that both agree.
 */
#include "movie/remux/start_timecode.h"

#include <algorithm>

namespace ZARN::Movie {
namespace {

// In frames a second; faster video is counted at this rate.
constexpr uint32_t kFastestTimecode = 60;

/// The common rate that a video's is taken for: the first that it does not exceed.
uint32_t NominalRate(uint32_t sampleDuration, uint32_t timeScale) {
    constexpr double kTolerance = 0.01;
    const double rate = static_cast<double>(timeScale) / sampleDuration;
    for (const uint32_t common : {12, 15, 24, 25, 30, 48, 50, 60, 80, 90, 100, 120, 240}) {
        // The tolerance lets a rate slightly above a common one still count as that one. 30000 /
        // 1001 is 29.97 and gives 30, while 25.005 gives 25.
        if (rate < common + kTolerance) return common;
    }
    // Faster than the whole list: 1000 / 3 is 333.3 and gives 334.
    return static_cast<uint32_t>(Rescale(timeScale, sampleDuration, 1, Rounding::Up));
}

/// Hours keep their low eight bits.
void SplitFrames(uint32_t count, uint32_t framesPerSecond, TimecodeSettings& timecode) {
    const uint32_t seconds = count / framesPerSecond;
    timecode.hours = static_cast<uint8_t>(seconds / 3600);
    timecode.minutes = static_cast<uint8_t>(seconds / 60 % 60);
    timecode.seconds = static_cast<uint8_t>(seconds % 60);
    timecode.frames = static_cast<uint8_t>(count % framesPerSecond);
}

/// The label that the frame would have if none were skipped, for a frame of the first hour.
uint32_t LabelOf(uint32_t frame, uint32_t framesPerSecond, const DropFrameRule& rule) {
    // The first minute of every ten skips no labels; the other nine skip some at their start. With
    // 30 frames a second and 2 skipped, the minutes have 1800 and 1798 frames, and ten of them
    // 17982. Frame 1800 is then the first of minute 1, and its label is 1802, which splits into 1
    // minute, 0 seconds and frame 2.
    const uint32_t fullMinute = 60 * framesPerSecond;
    const uint32_t shortMinute = fullMinute - rule.skipped;
    const uint32_t tenMinutes = fullMinute + 9 * shortMinute;
    const uint32_t rest = frame % tenMinutes;
    const uint32_t minutes = rest < fullMinute ? 0 : 1 + (rest - fullMinute) / shortMinute;
    return frame + rule.SkippedBefore(frame / tenMinutes * 10 + minutes);
}

}  // namespace

Answer<TimecodeSettings, MovieResult> ReadStartTimecode(QuickTimeFileReader& source,
                                                        bool bigEndian) {
    const Answer<uint32_t> index = source.movie.FindTimecodeTrack();
    if (!index) return AsModelError(index.Error());
    const MediaInformationAtom* media = source.movie.Tracks[*index].Media.MediaInformation.Get();
    if (!media) return AsModelError(AtomResult::NotApplicable);
    const Answer<TimecodeInfo> info = media->GetTimecodeInfo();
    if (!info) return AsModelError(info.Error());
    // `SplitFrames` divides by this rate.
    if (info->framesPerSecond == 0) return AsModelError(AtomResult::Malformed);

    const Answer<LocationInChunk> sample = media->LocateFirstSample();
    if (!sample) return AsModelError(sample.Error());
    ByteCursor cursor;
    const ReaderResult read =
        source.reader.ReadAndWait(cursor, sample->chunkOffset + sample->offsetInChunk,
                                  std::min(sample->size, kTimecodeSampleSize));
    if (Failed(read)) return AsModelError(read);
    std::array<uint8_t, kTimecodeSampleSize> bytes = {};
    if (const CursorResult result = cursor.ReadBytes(bytes); Failed(result))
        return AsModelError(result);

    // Puts the highest byte first, so that one loop serves both orders. Bytes that end in 01 2C,
    // with zeros before them, give 300.
    if (!bigEndian) std::ranges::reverse(bytes);
    uint32_t count = 0;
    for (const uint8_t byte : bytes) count = count << 8 | byte;

    TimecodeSettings timecode = {.reelName = info->reelName};
    SplitFrames(count, info->framesPerSecond, timecode);
    timecode.frameNumber = timecode.CountFrames(info->framesPerSecond);
    return timecode;
}

std::optional<TimecodeSettings> AdvanceTimecode(uint32_t sampleDuration, uint32_t timeScale,
                                                uint32_t frameOffset,
                                                const TimecodeSettings& start) {
    // Guards the division in `NominalRate`.
    if (sampleDuration == 0) return std::nullopt;
    const uint32_t nominalRate = NominalRate(sampleDuration, timeScale);
    const uint32_t rate = std::min(nominalRate, kFastestTimecode);

    TimecodeSettings timecode = start;
    // The frames of `start` are added to the offset below, so they are cleared here or they would
    // count twice. For video of 120 a second, an offset of 240 and 10 starting frames make 250,
    // which are 125 at 60 a second.
    timecode.frames = 0;
    const uint64_t frames =
        Rescale(uint64_t{frameOffset} + start.frames, nominalRate, rate, Rounding::Down);
    const auto count = static_cast<uint32_t>(timecode.CountFrames(rate) + frames);

    if (start.DropsFrames()) {
        const DropFrameRule rule(rate);
        if (count / rule.framesPerHour > 24) return std::nullopt;
        // `LabelOf` holds within one hour only, so it gets the remainder. The hours come from the
        // quotient and must be set after `SplitFrames`, which writes 0 there.
        SplitFrames(LabelOf(count % rule.framesPerHour, rate, rule), rate, timecode);
        timecode.hours = static_cast<uint8_t>(count / rule.framesPerHour);
    } else {
        // Wraps at midnight: at 25 a second a day has 2160000 frames, so a count of 2160010
        // becomes frame 10 of hour 0.
        SplitFrames(count % (24 * 3600 * rate), rate, timecode);
    }
    timecode.frameNumber = timecode.CountFrames(rate);
    return timecode;
}

std::string TimecodeText(uint32_t sampleDuration, uint32_t timeScale, uint32_t frameOffset,
                         const TimecodeSettings& start, char separator) {
    const auto timecode = AdvanceTimecode(sampleDuration, timeScale, frameOffset, start);
    if (!timecode) return "";
    std::string text;
    // Each field is read as an `int` so that it is written as a number, with a zero before a
    // single digit. The values 1, 2, 3 and 4 with a colon give 01:02:03:04.
    for (const int number :
         {timecode->hours, timecode->minutes, timecode->seconds, timecode->frames}) {
        if (!text.empty()) text += separator;
        text += (number < 10 ? "0" : "") + std::to_string(number);
    }
    return text;
}

}  // namespace ZARN::Movie
