/*
 * Keeps the highlight tags inside a time range and counts them from its start, in two forms of
 * storage. The tag table is rebuilt from a sorted set of milliseconds. The telemetry payload is
 * edited in place: the path to the first highlight list is found, its highlights are filtered, the
 * lengths along the path are lowered, and the bytes behind the list move up.
 */
#include "movie/remux/keymarks.h"

#include <algorithm>
#include <set>

namespace ZARN::Movie {
namespace {

constexpr uint32_t kMillisecondScale = 1000;

/// A highlight is nine words, of which the first three are times: its own, then two more.
constexpr size_t kHighlightWords = 9;
constexpr size_t kHighlightTimes = 3;
constexpr size_t kHighlightSize = kHighlightWords * sizeof(uint32_t);

/// The header of a telemetry entry, which `repeat` structures follow, padded to whole words.
struct Entry {
    uint64_t DataSize() const { return uint64_t{structureSize} * repeat; }
    // Padding is not part of `DataSize`: 10 bytes of data end 12 bytes after `dataOffset`.
    uint64_t DataEnd() const { return dataOffset + (DataSize() + 3) / 4 * 4; }

    FourCC key = 0;
    uint8_t type = 0;
    uint8_t structureSize = 0;
    uint16_t repeat = 0;
    uint64_t dataOffset = 0;
};

/// The first list of highlights, last in a path of the containers that hold it; or nothing.
std::vector<Entry> FindHighlights(const Bytes& payload) {
    std::vector<Entry> path;
    ByteCursor cursor = ByteCursor::ForReading(payload);
    Entry entry;
    while (cursor.Read(entry.key) && cursor.Read(entry.type) && cursor.Read(entry.structureSize) &&
           cursor.Read(entry.repeat)) {
        // The data begins right behind the eight header bytes, and `StoreLength` counts back from
        // here to reach them.
        entry.dataOffset = cursor.Position();
        while (!path.empty() && path.back().DataEnd() < entry.dataOffset) path.pop_back();

        const bool isWanted = entry.key == "HLMT"_cc && entry.structureSize == kHighlightSize;
        // A container's data is not skipped, so the next header read is that of its first child.
        // Other entries are jumped over whole.
        if (isWanted || entry.key == "DEVC"_cc || entry.key == "STRM"_cc) {
            path.push_back(entry);
            if (isWanted) return path;
        } else if (!cursor.Seek(entry.DataEnd())) {
            break;
        }
    }
    return {};
}

/// Takes `removed` bytes, a number of words, off an entry. False when its header cannot say so.
bool Shorten(Entry& entry, uint64_t removed) {
    // The caller removes more than 0 bytes, so an entry whose structure size is 0 also leaves
    // here, before the loop could divide by it.
    if (removed > entry.DataSize()) return false;
    const uint64_t size = entry.DataSize() - removed;
    // The entry's own unit is tried first. Taking 36 bytes off 16 times 10 leaves 124, which 16
    // does not divide, so the entry becomes 4 times 31.
    for (const uint8_t unit : {entry.structureSize, uint8_t{4}, uint8_t{1}}) {
        if (size % unit != 0 || size / unit > std::numeric_limits<uint16_t>::max()) continue;
        entry.structureSize = unit;
        entry.repeat = static_cast<uint16_t>(size / unit);
        return true;
    }
    return false;
}

// The three bytes before the data are the structure size and the repeat count, high byte first.
void StoreLength(const Entry& entry, Bytes& payload) {
    payload[entry.dataOffset - 3] = entry.structureSize;
    payload[entry.dataOffset - 2] = static_cast<uint8_t>(entry.repeat >> 8);
    payload[entry.dataOffset - 1] = static_cast<uint8_t>(entry.repeat);
}

Bytes KeptHighlights(std::span<const uint8_t> highlights, uint64_t startMs, uint64_t endMs) {
    Bytes kept(highlights.size());
    ByteCursor in = ByteCursor::ForReading(highlights);
    ByteCursor out = ByteCursor::ForWriting(kept);
    std::array<uint32_t, kHighlightWords> words = {};
    while (std::ranges::all_of(words, [&](uint32_t& word) { return in.Read(word); })) {
        // Only the highlight's own time decides whether it stays; the other two may lie outside
        // the range.
        if (words.front() < startMs || words.front() > endMs) continue;
        for (uint32_t& time : std::span(words).first(kHighlightTimes)) {
            // Times before the start become 0 rather than wrap. With a start of 2000, the times
            // 3000, 1500 and 0 turn into 1000, 0 and 0.
            time -= static_cast<uint32_t>(std::min<uint64_t>(time, startMs));
        }
        if (!std::ranges::all_of(words, [&](uint32_t word) { return out.Write(word); })) break;
    }
    kept.resize(out.Position());
    return kept;
}

}  // namespace

void CutKeymarkTags(UserDataAtom& userData, double start, double end) {
    if (userData.KeymarkTags) CutQmrkTags(*userData.KeymarkTags, start, end);
    if (userData.KTLM) TrimKtlmHighlights(*userData.KTLM, start, end);
}

void CutQmrkTags(KavriKeymarkTagAtom& tags, double start, double end) {
    // The set sorts the tags and drops doubles. With a start of 1.5 seconds, the tag 2000 becomes
    // 500.
    std::set<uint32_t> kept;
    for (const uint32_t tag : tags.TagsInUse()) {
        const double time = ToSeconds(tag, kMillisecondScale);
        if (time < start || time > end) continue;
        kept.insert(
            static_cast<uint32_t>(ToTicks(time - start, kMillisecondScale, Rounding::Nearest)));
    }
    // Cleared first, so that no old tag stays behind the new count.
    tags.Tags = {};
    tags.Count = static_cast<uint32_t>(kept.size());
    std::ranges::copy(kept, tags.Tags.begin());
}

void TrimKtlmHighlights(KavriKTLMAtom& telemetry, double start, double end) {
    Bytes& payload = telemetry.Data;
    std::vector<Entry> path = FindHighlights(payload);
    if (path.empty()) return;

    // Of a list that is cut short, the whole highlights count.
    Entry& list = path.back();
    // A view into the payload: writing to `rest` edits the atom, and the payload must not be
    // resized while it is in use.
    const std::span<uint8_t> rest = std::span(payload).subspan(list.dataOffset);
    list.repeat =
        static_cast<uint16_t>(std::min<uint64_t>(list.repeat, rest.size() / kHighlightSize));
    const uint64_t oldSize = list.DataSize();

    const Bytes kept =
        KeptHighlights(rest.first(oldSize), ToTicks(start, kMillisecondScale, Rounding::Nearest),
                       ToTicks(end, kMillisecondScale, Rounding::Nearest));
    const uint64_t removed = oldSize - kept.size();
    if (removed > 0) {
        // `Shorten` changes only the entries in `path`. If one of them cannot state its new
        // length, the payload is still untouched and keeps its old highlights and times.
        if (!std::ranges::all_of(path, [&](Entry& entry) { return Shorten(entry, removed); }))
            return;
        for (const Entry& entry : path) StoreLength(entry, payload);
    }

    // This runs even when nothing was removed, since the kept times may have moved.
    const auto gap = std::ranges::copy(kept, rest.begin()).out;
    // If 3 of 5 highlights stay, what follows the list moves up by 72 bytes and the last 72 become
    // zeros. With nothing removed, the range to fill is empty.
    std::fill(std::shift_left(gap, rest.end(), static_cast<ptrdiff_t>(removed)), rest.end(), 0);
}

}  // namespace ZARN::Movie
