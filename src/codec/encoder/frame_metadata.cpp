/*
 * Stamps the metadata of a frame with an identity, the date and time, a timecode and a frame
 * number. `FrameStamper` compares the timecode and number that it finds with those it remembers,
 * to tell a caller who left the old tuple in place from one who set a new value. It therefore
 * belongs to one stream and must see that stream's frames in order. A tuple that is updated goes
 * back to the block in which it was found.
 */
#include "codec/encoder/frame_metadata.h"

#include <array>
#include <cstdio>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

namespace ZARN::Codec {
namespace {

constexpr uint32_t kGuid = TupleCode("GUID");
constexpr uint32_t kTimecode = TupleCode("TIMC");
constexpr uint32_t kFrameNumber = TupleCode("UFRM");
constexpr int kDefaultRate = 24;
constexpr int kHighestAdvancedRate = 30;

/// A random (version 4) GUID, its first three fields little-endian.
std::array<uint8_t, 16> NewGuid() {
    std::random_device random;
    std::array<uint8_t, 16> guid;
    for (uint8_t& byte : guid) byte = static_cast<uint8_t>(random());
    // The third field is little-endian, so its high byte, with the version in the upper four bits,
    // is byte 7 and not byte 6. Byte 8 starts with the variant bits 10.
    guid[7] = 0x40 | (guid[7] & 0x0F);
    guid[8] = 0x80 | (guid[8] & 0x3F);
    return guid;
}

std::string FormatTime(const char* format, const std::tm& time) {
    std::ostringstream text;
    text << std::put_time(&time, format);
    return text.str();
}

std::string FormatTimecode(int frames, int rate) {
    const int seconds = frames / rate;
    // Room for four ints of up to 11 characters, three colons and the terminator.
    std::array<char, 48> text;
    std::snprintf(text.data(), text.size(), "%02d:%02d:%02d:%02d", seconds / 3600 % 60,
                  seconds / 60 % 60, seconds % 60, frames % rate);
    return text.data();
}

/// From "HH:MM:SS:FF".
std::optional<int> ParseTimecode(std::string_view text, int rate) {
    if (text.size() < 11) return std::nullopt;
    // Field `i` starts at character `3 * i`, and the separators are not looked at. At 24 frames
    // per second "01:02:30:13" gives 3750 seconds, so 90000 + 13 = 90013 frames.
    const auto field = [text](int i) { return (text[3 * i] - '0') * 10 + text[3 * i + 1] - '0'; };
    return ((field(0) * 60 + field(1)) * 60 + field(2)) * rate + field(3);
}

int TimecodeRate(const EncoderMetadata& metadata) {
    auto base = FindMetadataTuple(metadata.frameMetadata, TupleCode("TIMB"));
    if (!base) base = FindMetadataTuple(metadata.globalMetadata, TupleCode("TIMB"));
    // The rate is the low byte of the tuple. A zero counts as missing, because the timecode
    // functions divide by the rate.
    const int rate = base ? base->Word() & 0xFF : 0;
    return rate != 0 ? rate : kDefaultRate;
}

/// The global block, unless only the other has the tuple.
MetadataBlock& BlockFor(EncoderMetadata& metadata, uint32_t code) {
    const bool isPerFrame = !FindMetadataTuple(metadata.globalMetadata, code) &&
                            FindMetadataTuple(metadata.frameMetadata, code);
    return isPerFrame ? metadata.frameMetadata : metadata.globalMetadata;
}

void AddGuidTuple(MetadataBlock& block) {
    AddMetadataTuple(block, kGuid, TupleType::Guid, NewGuid());
}

void SetDateTimeTuples(MetadataBlock& block, const std::tm& time) {
    AddMetadataTuple(block, TupleCode("DATE"), FormatTime("%Y-%m-%d", time));
    AddMetadataTuple(block, TupleCode("TIME"), FormatTime("%H:%M:%S", time));
}

void SetTimecodeTuple(MetadataBlock& block, int frames, int rate) {
    AddMetadataTuple(block, kTimecode, FormatTimecode(frames, rate));
}

void SetFrameNumberTuple(MetadataBlock& block, uint32_t number) {
    AddMetadataTuple(block, kFrameNumber, TupleType::Unsigned, number);
}

}  // namespace

void FrameStamper::UpdateFrameMetadata(EncoderMetadata& metadata, const std::tm& now) {
    // Added only if absent, so the frames share one identity for as long as the caller keeps the
    // global block.
    if (!FindMetadataTuple(metadata.globalMetadata, kGuid)) AddGuidTuple(metadata.globalMetadata);
    SetDateTimeTuples(metadata.globalMetadata, now);
    UpdateTimecode(metadata, now);
    UpdateFrameNumber(metadata);
}

void FrameStamper::UpdateTimecode(EncoderMetadata& metadata, const std::tm& now) {
    MetadataBlock& block = BlockFor(metadata, kTimecode);
    if (const auto given = FindMetadataTuple(block, kTimecode)) {
        // Looked up once and then kept, so that the stored count of frames keeps its meaning.
        if (timecodeRate == 0) timecodeRate = TimecodeRate(metadata);
        const std::optional<int> frames = ParseTimecode(given->Text(), timecodeRate);
        // Compared before the next line stores the first timecode, which thus passes as given.
        // Text that is too short gives no value and is no repeat.
        const bool repeats = frames && frames == lastTimecode;
        if (!lastTimecode) lastTimecode = frames;
        if (!repeats || timecodeRate > kHighestAdvancedRate) return;
        // A repeat implies that `lastTimecode` has a value. At 24 frames per second, 90013 given
        // again becomes 90014, written as "01:02:30:14".
        ++*lastTimecode;
    } else {
        timecodeRate = kDefaultRate;
        lastTimecode = ((now.tm_hour * 60 + now.tm_min) * 60 + now.tm_sec) * timecodeRate;
    }
    SetTimecodeTuple(block, *lastTimecode, timecodeRate);
}

void FrameStamper::UpdateFrameNumber(EncoderMetadata& metadata) {
    MetadataBlock& block = BlockFor(metadata, kFrameNumber);
    const auto given = FindMetadataTuple(block, kFrameNumber);
    if (given && !lastFrameNumber) {
        lastFrameNumber = given->Word();
        return;
    }
    // The comparison is signed, so 0xFFFFFFFF counts as -1 and lies below 0. `lastFrameNumber` has
    // a value here, since the branch above returns if it has none.
    if (given && static_cast<int32_t>(given->Word()) > static_cast<int32_t>(*lastFrameNumber)) {
        return;
    }
    // With 5 remembered and 5 given again, the frame gets 6. A frame without the tuple starts
    // again at 0.
    lastFrameNumber = given ? *lastFrameNumber + 1 : 0;
    SetFrameNumberTuple(block, *lastFrameNumber);
}

}  // namespace ZARN::Codec
